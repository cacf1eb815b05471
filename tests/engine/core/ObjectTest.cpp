// Hierarchy, queries, searches, templates and copies.

#include "TestScene.h"

using namespace engine;

namespace {
// Carries a plain value and two kinds of reference, one to an object and one to a behaviour, so
// that copying can be checked for each.
struct Marker : Behaviour {
    int value = 0;
    Ref<Object> target;
    Ref<Marker> peer;
    static void describe(Fields<Marker>& f) {
        f.field("value", &Marker::value).field("target", &Marker::target).field("peer", &Marker::peer);
    }
};
struct Other : Behaviour {};
// Final, so nothing can derive from it and a query may compare exact types. Open and Derived are
// the opposite case, where a query for the base must also find the subclass.
struct Sealed final : Behaviour {};
struct Open : Behaviour {};
struct Derived : Open {};
}  // namespace

struct Objects : EngineTest {
    // Registers the types that most tests here share. Sealed is registered by the one test that
    // needs it.
    Objects() { registerType<Marker>("Marker"); registerType<Other>("Other"); }
};

TEST_F(Objects, DefaultsAndLayers) {
    Object& o = e().createObject("o");
    EXPECT_EQ(o.tag(), "Untagged");
    EXPECT_EQ(o.layer(), 0);
    o.setLayer(31);
    // Layers run from 0 to 31. A value outside that range is refused with an error in the log, and
    // the layer set before it stays.
    o.setLayer(32);
    EXPECT_EQ(o.layer(), 31);
    EXPECT_TRUE(Log::contains("outside 0", LogLevel::Error));
}

TEST_F(Objects, ActiveInHierarchyAndSiblingOrder) {
    Object& root = e().createObject("root");
    Object& a = root.addChild("a");
    Object& b = root.addChild("b");
    Object& c = root.addChild("c");
    Object& leaf = a.addChild("leaf");
    root.setActive(false);
    // Switching a parent off leaves the child's own flag alone; only the combined state changes.
    // That is why switching the root back on restores the leaf without touching it.
    EXPECT_TRUE(leaf.activeSelf());
    EXPECT_FALSE(leaf.activeInHierarchy());
    root.setActive(true);
    EXPECT_TRUE(leaf.activeInHierarchy());

    // The order goes from a, b, c to c, a, b, which puts a at index 1. Moving a to the end then
    // gives c, b, a, with b at index 1.
    c.setSiblingIndex(0);
    EXPECT_EQ(root.child(0).name(), "c");
    EXPECT_EQ(a.siblingIndex(), 1);
    a.setAsLastSibling();
    EXPECT_EQ(root.child(2).name(), "a");
    EXPECT_EQ(b.siblingIndex(), 1);
    EXPECT_EQ(root.findChild("a"), &a);
    // A path is followed from the object's children downwards, one name per slash, whereas
    // findChild looks a single level down.
    EXPECT_EQ(root.findPath("a/leaf"), &leaf);
    EXPECT_EQ(root.findChild("leaf"), nullptr) << "direct children only";
}

TEST_F(Objects, ComponentQueriesOnTheObjectAndItsDescendants) {
    Object& root = e().createObject("root");
    root.add<Marker>().value = 1;
    Object& child = root.addChild("child");
    child.add<Marker>().value = 2;
    child.add<Other>();
    Object& hidden = root.addChild("hidden");
    hidden.add<Marker>().value = 3;
    hidden.setActive(false);

    EXPECT_EQ(root.get<Marker>()->value, 1);
    EXPECT_EQ(root.get<Other>(), nullptr);
    // The object itself counts as well as its descendants, so this finds the values 1 and 2.
    // Passing true adds the marker on the inactive child.
    EXPECT_EQ(root.getInChildren<Marker>().size(), 2u);
    EXPECT_EQ(root.getInChildren<Marker>(true).size(), 3u);
    EXPECT_EQ(child.getAll<Behaviour>().size(), 2u);
    // The search upwards starts at the object itself, so the child's own marker (2) wins over the
    // root's (1).
    EXPECT_EQ(child.getInParents<Marker>()->value, 2);

    // A final type is matched by its exact type; an open one also by the types built on it.
    Object& mixed = e().createObject("mixed");
    Derived& derived = mixed.add<Derived>();
    Sealed& sealed = mixed.add<Sealed>();
    EXPECT_EQ(mixed.get<Sealed>(), &sealed);
    // Asking for a const type must find the same component, so the exact-type match has to ignore
    // the const.
    EXPECT_EQ(mixed.get<const Sealed>(), &sealed);
    EXPECT_EQ(mixed.get<Open>(), &derived);
    EXPECT_EQ(mixed.getAll<Behaviour>().size(), 2u);
    EXPECT_EQ(root.get<Sealed>(), nullptr);
    mixed.addChild("inner").add<Sealed>();
    // One on `mixed` itself and one on "inner".
    EXPECT_EQ(mixed.getInChildren<Sealed>().size(), 2u);
}

TEST_F(Objects, SearchesForgetRemovedTreesWhereverTheyStood) {
    // Units of a parent and two children, each with markers; several go in one frame, from the
    // first, the middle and the last places of the lists, and one alone in the next frame.
    std::vector<Object*> units;
    for (int i = 0; i < 12; ++i) {
        Object& u = e().createObject("u" + std::to_string(i));
        u.setTag("Unit");
        u.add<Marker>().value = i;
        // The children share the value 100 + i, which tells them from their parent and shows which
        // unit they belong to. They carry no tag, so a tag count sees one object per unit.
        for (int k = 0; k < 2; ++k) u.addChild("part").add<Marker>().value = 100 + i;
        units.push_back(&u);
    }
    auto values = [&] {
        std::vector<int> v;
        for (Marker* m : e().findObjectsOfType<Marker>()) v.push_back(m->value);
        return v;
    };
    // Units 5 and 6 are neighbours, so the lists must close a gap wider than one unit as well as
    // lose their two ends.
    for (int i : {0, 5, 6, 11}) e().destroy(*units[size_t(i)]);
    e().runFrame();
    std::vector<int> expected;
    // Creation order puts each parent before its two children, so unit 1 gives 1, 101, 101. Eight
    // units remain, with 24 markers.
    for (int i : {1, 2, 3, 4, 7, 8, 9, 10}) expected.insert(expected.end(), {i, 100 + i, 100 + i});
    EXPECT_EQ(values(), expected);
    EXPECT_EQ(e().countWithTag("Unit"), 8u);
    EXPECT_EQ(e().findWithTag("Unit"), units[1]);
    // Removes one child of a unit that stays, which leaves 24 - 1 = 23 markers and does not affect
    // the tagged units.
    e().destroy(*units[7]->children()[1]);
    e().runFrame();
    EXPECT_EQ(e().findObjectsOfType<Marker>().size(), 23u);
    EXPECT_EQ(e().findAllWithTag("Unit").back(), units[10]);
}

TEST_F(Objects, TagSearchesSeeActiveObjectsInCreationOrderAndFollowTagChanges) {
    Object& a = e().createObject("a");
    Object& b = e().createObject("b");
    Object& c = e().createObject("c");
    // Tagged in the order c, a, b, but the search must answer a, b, c: creation order decides, not
    // the order of tagging.
    c.setTag("Enemy");
    a.setTag("Enemy");
    b.setTag("Enemy");
    auto all = e().findAllWithTag("Enemy");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], &a);
    EXPECT_EQ(all[1], &b);
    EXPECT_EQ(all[2], &c);
    b.setActive(false);
    EXPECT_EQ(e().countWithTag("Enemy"), 2u);
    a.setTag("Knight");
    // a has left the tag and b is hidden, so c is the first enemy that can be found.
    EXPECT_EQ(e().findWithTag("Enemy"), &c);
    EXPECT_EQ(e().findWithTag("Knight"), &a);

    // A tag's version moves with what its searches may answer, and for nothing else.
    Object& bar = c.addChild("bar");
    Object& grip = bar.addChild("grip");
    grip.setTag("Grip");
    uint64_t enemy = e().tagVersion("Enemy"), knight = e().tagVersion("Knight"), grips = e().tagVersion("Grip");
    // Reports whether the version has moved since the last look and stores the new one, so each
    // check covers just the steps after the previous check of that tag.
    auto moved = [&](const char* tag, uint64_t& seen) {
        const uint64_t now = e().tagVersion(tag);
        const bool changed = now != seen;
        seen = now;
        return changed;
    };
    // Asks for the count while the grip is visible, so that the check after the switch would catch
    // a remembered answer that was not renewed.
    EXPECT_EQ(e().countWithTag("Grip"), 1u);
    bar.setActive(false);  // hides the grip below it, not an enemy
    EXPECT_TRUE(moved("Grip", grips));
    EXPECT_EQ(e().countWithTag("Grip"), 0u) << "a kept count follows a parent switched off";
    EXPECT_FALSE(moved("Enemy", enemy));
    c.setActive(false);
    EXPECT_TRUE(moved("Enemy", enemy));
    EXPECT_FALSE(moved("Grip", grips)) << "the grip was hidden already";
    // A tag change moves the version of both the old and the new tag, even though b is inactive at
    // this point.
    b.setTag("Knight");
    EXPECT_TRUE(moved("Enemy", enemy));
    EXPECT_TRUE(moved("Knight", knight));
    // a is a knight by now, so its removal concerns that tag and leaves the enemies' version
    // alone.
    e().destroy(a);
    e().runFrame();
    EXPECT_TRUE(moved("Knight", knight));
    EXPECT_FALSE(moved("Enemy", enemy));
    // An object of the scene can be copied as well as a template. The copy takes over the Enemy
    // tag, which moves that version.
    e().instantiate(c);
    EXPECT_TRUE(moved("Enemy", enemy));
    // A tag that no object has used reads as version 0.
    EXPECT_EQ(e().tagVersion("Nobody"), 0u);
}

TEST_F(Objects, TagSearchesRightAfterRemovalsTagChangesAndCompactions) {
    // Enough removals for the tag lists to be compacted on the way; tag changes of old objects
    // land among the places removed ones left, in creation order.
    std::vector<Object*> all;  // creation order; removed ones become null
    for (int i = 0; i < 400; ++i) {
        Object& o = e().createObject("o" + std::to_string(i));
        o.setTag(i % 3 ? "Enemy" : "Knight");
        all.push_back(&o);
    }
    // Works out the answers the slow way from `all`, by tag and active state, and compares all
    // three searches with them. Since `all` is in creation order, the order of the results is
    // checked too.
    auto expectTags = [&](const std::string& when) {
        for (const char* tag : {"Enemy", "Knight", "Untagged"}) {
            std::vector<Object*> expected;
            for (Object* o : all)
                if (o && o->tag() == tag && o->activeInHierarchy()) expected.push_back(o);
            EXPECT_EQ(e().findAllWithTag(tag), expected) << tag << ", " << when;
            EXPECT_EQ(e().countWithTag(tag), expected.size()) << tag << ", " << when;
            EXPECT_EQ(e().findWithTag(tag), expected.empty() ? nullptr : expected.front()) << tag << ", " << when;
        }
    };
    // The slot is emptied at once, even for a removal that waits for the frame's end. Run a frame
    // before calling expectTags after such a removal, or the expected list will be ahead of the
    // engine.
    auto remove = [&](size_t i, bool now) {
        if (now) e().destroyNow(*all[i]);
        else e().destroy(*all[i]);
        all[i] = nullptr;
    };
    remove(0, true);
    remove(399, true);
    expectTags("removed at once");
    // The multiples of 5 from 5 to 395 stay: 79 of the 398 objects that were left.
    for (size_t i = 1; i < 399; ++i)
        if (i % 5 != 0) remove(i, false);
    e().runFrame();
    expectTags("after most went at the frame's end");

    all[30]->setTag("Enemy");   // an old knight joins the enemies among their gaps
    all[25]->setTag("Knight");  // and an old enemy the knights
    all[45]->setActive(false);
    all.push_back(&e().createObject("late"));
    all.back()->setTag("Knight");
    // Moves an enemy (200 % 3 is 2) back to the default tag, which has a list of its own that must
    // stay in order.
    all[200]->setTag("Untagged");
    expectTags("after tag changes");
    // These two changed tags earlier, so they must vanish from the list they joined, not the one
    // they were created into.
    remove(30, false);
    remove(200, false);
    e().runFrame();
    expectTags("after the changed ones went");
    // Object 45 is a knight that was switched off above. It still exists, yet every search must
    // come back empty.
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] && i != 45) remove(i, false);
    e().runFrame();
    expectTags("with one hidden object left");
    EXPECT_EQ(e().findAllWithTag("Knight").size(), 0u);
}

TEST_F(Objects, TypeSearchesReturnComponentsOnActiveObjectsEnabledOrNot) {
    Object& a = e().createObject("a");
    a.add<Marker>().setEnabled(false);
    Object& b = e().createObject("b");
    b.add<Marker>();
    b.setActive(false);
    e().createObject("c").add<Marker>();
    // a counts although its marker is disabled, while b does not because its object is inactive:
    // the object's state decides, not the component's.
    EXPECT_EQ(e().findObjectsOfType<Marker>().size(), 2u);
    EXPECT_EQ(&e().findObjectOfType<Marker>()->object(), &a);
    EXPECT_EQ(e().findObjectsOfType<Behaviour>().size(), 2u);
}

TEST_F(Objects, CopiesAreNamedCloneAndTheirReferencesPointInsideTheCopy) {
    auto root = std::make_unique<Object>("Knight");
    Object& body = root->addChild("Body");
    auto& m = root->add<Marker>();
    m.value = 7;
    // These references point inside the template, so in the copy they must lead to the copy's own
    // Body and its marker. Keeping the old pointers would tie every copy to the template.
    m.target = &body;
    auto& bm = body.add<Marker>();
    m.peer = &bm;
    Object& outside = e().createObject("outside");
    bm.target = &outside;  // a reference out of the template stays as it is
    Object& t = e().addTemplate(std::move(root));

    EXPECT_EQ(e().find("Knight"), nullptr) << "templates are never found";
    Object& copy = e().instantiate(t, {1, 2, 3}, quatFromEuler({0, 90, 0}));
    EXPECT_EQ(copy.name(), "Knight(Clone)");
    // The suffix "(Clone)" has seven characters. templateName() keeps the name without it.
    EXPECT_EQ(copy.name().size() - std::string("Knight").size(), 7u);
    auto* cm = copy.get<Marker>();
    EXPECT_EQ(cm->value, 7);
    EXPECT_EQ(cm->target.get(), copy.findChild("Body"));
    EXPECT_EQ(cm->peer.get(), copy.findChild("Body")->get<Marker>());
    EXPECT_EQ(copy.findChild("Body")->get<Marker>()->target.get(), &outside);
    EXPECT_NEAR(copy.transform().position().x, 1.f, 1e-5f);
    EXPECT_EQ(copy.templateName(), "Knight");
}

TEST_F(Objects, ComponentsAddedAndRemovedAtRunTime) {
    Object& o = e().createObject("o");
    auto& m = o.add<Marker>();
    Ref<Marker> ref(m);
    // Removing a component also waits for the end of the frame, and the object it was on stays.
    e().destroy(m);
    EXPECT_TRUE(ref);
    e().runFrame();
    EXPECT_FALSE(ref);
    EXPECT_EQ(o.get<Marker>(), nullptr);
    EXPECT_TRUE(e().findObjectsOfType<Marker>().empty());
}

TEST_F(Objects, SurvivorsKeepTheirBehavioursAcrossSceneLoads) {
    Object& keep = e().createObject("keep");
    keep.add<Marker>().value = 5;
    e().keepOnLoad(keep);
    Ref<Object> gone(e().createObject("gone"));
    // Loading a scene removes the other objects before it returns: the Ref is empty without a
    // frame being run.
    e().newScene("Next");
    EXPECT_FALSE(gone);
    ASSERT_NE(e().find("keep"), nullptr);
    EXPECT_EQ(e().find("keep")->get<Marker>()->value, 5);
    EXPECT_EQ(e().activeSceneName(), "Next");
}

TEST_F(Objects, ReparentingKeepsWorldOrLocalValues) {
    Object& p = e().createObject("p");
    p.transform().setPosition({10, 0, 0});
    Object& a = e().createObject("a");
    a.transform().setPosition({1, 0, 0});
    // With true the world position is kept and the local one is worked out: 1 - 10 = -9. With
    // false the local value is kept and the object moves: 10 + 1 = 11.
    a.setParent(&p, true);
    EXPECT_NEAR(a.transform().position().x, 1.f, 1e-5f);
    EXPECT_NEAR(a.transform().localPosition().x, -9.f, 1e-5f);
    Object& b = e().createObject("b");
    b.transform().setPosition({1, 0, 0});
    b.setParent(&p, false);
    EXPECT_NEAR(b.transform().position().x, 11.f, 1e-5f);
    // A null parent puts the object back at the top level, still at world x = 11.
    b.setParent(nullptr, true);
    EXPECT_NEAR(b.transform().position().x, 11.f, 1e-5f);
    EXPECT_EQ(e().find("p/a"), &a);
}

TEST_F(Objects, TypeSearchesRightAfterRemovalsAtOnceAndAtTheFrameEnd) {
    registerType<Sealed>("Sealed");
    // Enough removals for the type lists to be compacted on the way.
    std::vector<Object*> all;
    for (int i = 0; i < 400; ++i) {
        Object& o = e().createObject("o" + std::to_string(i));
        o.add<Marker>().value = i;
        if (i % 2) o.add<Sealed>();
        all.push_back(&o);
    }
    auto values = [&] {
        std::vector<int> v;
        for (Marker* m : e().findObjectsOfType<Marker>()) v.push_back(m->value);
        return v;
    };
    // The same search by registered name. The cast relies on that name giving back nothing but
    // Marker components.
    auto byName = [&] {
        std::vector<int> v;
        for (Component* c : e().findObjectsOfTypeName("Marker")) v.push_back(static_cast<Marker*>(c)->value);
        return v;
    };
    std::vector<int> expected;
    for (int i = 0; i < 400; ++i) expected.push_back(i);
    // The value must still be in the list, as erasing the end iterator is undefined. Drop each
    // value once.
    auto drop = [&](int i) { expected.erase(std::find(expected.begin(), expected.end(), i)); };

    e().destroyNow(*all[0]);
    e().destroyNow(*all[399]);
    drop(0), drop(399);
    EXPECT_EQ(values(), expected) << "a removal at once is seen by the next search";
    EXPECT_EQ(byName(), expected);

    // Keeps 1, 5, 9 up to 397, which is 100 objects. All of them are odd, so each also has a
    // Sealed.
    for (int i = 1; i < 399; ++i)
        if (i % 4 != 1) e().destroy(*all[size_t(i)]), drop(i);
    e().destroy(*all[5]->get<Marker>());  // a component alone
    drop(5);
    e().runFrame();
    EXPECT_EQ(values(), expected);
    EXPECT_EQ(byName(), expected);
    // 99 markers remain after o5 lost its own, but 100 Sealed. A search for the common base
    // therefore gives 99 + 100 = 199, or 99 * 2 + 1.
    EXPECT_EQ(e().findObjectsOfType<Sealed>().size(), expected.size() + 1) << "o5 keeps its other component";
    EXPECT_EQ(e().findObjectOfType<Marker>()->value, 1);
    EXPECT_EQ(e().findObjectsOfType<Behaviour>().size(), expected.size() * 2 + 1);

    // Everything of a type gone: the searches answer nothing, and new ones line up behind.
    for (Marker* m : e().findObjectsOfType<Marker>()) e().destroy(m->object());
    e().runFrame();
    EXPECT_TRUE(e().findObjectsOfType<Marker>().empty());
    EXPECT_TRUE(e().findObjectsOfTypeName("Marker").empty());
    // The one left is the Sealed on o5, which had no marker and so was not reached by the loop.
    EXPECT_EQ(e().findObjectsOfType<Behaviour>().size(), 1u);
    e().createObject("n1").add<Marker>().value = 1000;
    e().createObject("n2").add<Marker>().value = 1001;
    EXPECT_EQ(values(), (std::vector<int>{1000, 1001}));
    EXPECT_EQ(byName(), (std::vector<int>{1000, 1001}));
}
