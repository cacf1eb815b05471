// The order and rules of behaviour steps.

#include <string>
#include <vector>

#include "TestScene.h"

using namespace engine;

namespace {
// The log shared by the behaviours in this file. Each step appends "<id>.<step>", so comparing the
// whole vector checks which steps ran and in which order. It is global, so its entries outlive an
// engine unless they are cleared.
std::vector<std::string> calls;

// The id is read when a step runs, not when the behaviour is added. On an active object, add()
// runs onCreate and onEnable before it returns, so those two entries carry the default "r" even if
// the test sets an id on the next statement.
struct Recorder : Behaviour {
    std::string id = "r";
    bool destroySelfOnCreate = false;
    Ref<Object> enableLater;  // enabled from this behaviour's first frame tick
    void onCreate() override {
        calls.push_back(id + ".create");
        // The request is made from inside the creation step, while the engine is still bringing
        // this behaviour up. The object must outlive this call, because the step is still running
        // on it.
        if (destroySelfOnCreate) engine::destroy(object());
    }
    void onEnable() override { calls.push_back(id + ".enable"); }
    void onStart() override { calls.push_back(id + ".start"); }
    void onPhysicsTick() override { calls.push_back(id + ".physics"); }
    void onFrame() override {
        calls.push_back(id + ".frame");
        if (enableLater) {
            // Switching the object on runs the other behaviour's onCreate and onEnable inside this
            // call. The marker pushed afterwards therefore separates what happened during the call
            // from what came later. Clearing the reference makes this a one-time action.
            enableLater->setActive(true);
            calls.push_back(id + ".enabled-other");
            enableLater = nullptr;
        }
    }
    void onLateFrame() override { calls.push_back(id + ".late"); }
    void onDisable() override { calls.push_back(id + ".disable"); }
    void onDestroy() override { calls.push_back(id + ".destroy"); }
};

// Keeps the entries that begin with the prefix, in log order; rfind with position 0 can match at
// the start alone. The prefix is not ended by a dot, so ids that share a first letter would be
// mixed: "a" matches both "a.frame" and "a.enabled-other".
std::vector<std::string> only(const std::string& prefix) {
    std::vector<std::string> out;
    for (auto& c : calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}
}  // namespace

struct Lifecycle : EngineTest {
    // GoogleTest builds a new fixture for each test, so clearing here keeps entries from an
    // earlier test out of the comparisons.
    Lifecycle() {
        calls.clear();
        registerType<Recorder>("Recorder");
    }
};

TEST_F(Lifecycle, StartRunsBeforeTheFirstTickAndTicksFollowTheFrameOrder) {
    Object& o = e().createObject("a");
    o.add<Recorder>().id = "a";
    EXPECT_EQ(calls, (std::vector<std::string>{"r.create", "r.enable"}));  // id set after creation
    calls.clear();
    // 1/50 s equals the 0.02 s physics step. A frame of 0 s, as used in other tests, runs no
    // physics tick but still runs the start, frame and late steps.
    e().runFrame(1.f / 50.f);  // exactly one physics tick
    EXPECT_EQ(calls, (std::vector<std::string>{"a.start", "a.physics", "a.frame", "a.late"}));
}

TEST_F(Lifecycle, ABehaviourEnabledLaterStartsAtTheNextStartPassNeverInsideTheEnablingCall) {
    Object& later = e().createObject("b");
    // Switched off before add(), so creation is put off until the object becomes active. By then
    // the id is set, and even the creation entry reads "b.create".
    later.setActive(false);
    later.add<Recorder>().id = "b";
    Object& a = e().createObject("a");
    auto& ra = a.add<Recorder>();
    ra.id = "a";
    ra.enableLater = later;
    // Drops the "r.create" and "r.enable" that a logged while it was being added.
    calls.clear();
    e().runFrame(0.f);
    // b's creation and enable happen inside a's frame tick; its start waits for the next frame.
    EXPECT_EQ(only("b"), (std::vector<std::string>{"b.create", "b.enable"}));
    // Both values are positions in the log. A missing "b.enable" would give the log's size, which
    // is past the marker, so the comparison would fail rather than pass by accident.
    auto pos = std::find(calls.begin(), calls.end(), "b.enable") - calls.begin();
    auto mark = std::find(calls.begin(), calls.end(), "a.enabled-other") - calls.begin();
    EXPECT_LT(pos, mark);
    calls.clear();
    e().runFrame(0.f);
    EXPECT_EQ(only("b"), (std::vector<std::string>{"b.start", "b.frame", "b.late"}));
}

TEST_F(Lifecycle, ABehaviourThatDestroysItsObjectInItsCreationStepGetsNoFurtherCalls) {
    Object& o = e().createObject("doomed");
    auto& r = o.add<Recorder>();
    (void)r;
    // Add a second behaviour whose creation destroys the object.
    calls.clear();
    Object& p = e().createObject("p");
    // With the object inactive, the id and the flag can be set before onCreate reads them. On an
    // active object, onCreate would run inside add() with the flag still false.
    p.setActive(false);
    auto& d = p.add<Recorder>();
    d.id = "d";
    d.destroySelfOnCreate = true;
    p.setActive(true);
    EXPECT_NE(e().find("p"), nullptr) << "still found until the end of the frame";
    e().runFrames(3);
    // The log has to be filtered, because the recorder on "doomed" keeps ticking as "r". Neither
    // enable, disable nor destroy is expected for "d": a behaviour that was never enabled gets no
    // closing steps here.
    EXPECT_EQ(only("d"), (std::vector<std::string>{"d.create"}));
    EXPECT_EQ(e().find("p"), nullptr);
}

TEST_F(Lifecycle, DisabledBehaviourIsCreatedButNotEnabledOrTicked) {
    Object& o = e().createObject("a");
    o.setActive(false);
    auto& r = o.add<Recorder>();
    // The object's active state and the behaviour's enabled state are separate. Activating the
    // object is enough for onCreate, while onEnable, onStart and the ticks also need the behaviour
    // to be enabled.
    r.setEnabled(false);
    o.setActive(true);
    e().runFrames(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"r.create"}));
    calls.clear();
    // Each switch calls its step at once, but the start waits for the frame. Three switches
    // therefore log enable, disable, enable, followed by a single start.
    r.setEnabled(true);
    r.setEnabled(false);
    r.setEnabled(true);
    e().runFrame(0.f);
    EXPECT_EQ(calls, (std::vector<std::string>{"r.enable", "r.disable", "r.enable", "r.start", "r.frame", "r.late"}));
}

TEST_F(Lifecycle, RemovalAtTheEndOfTheFrameAfterADelayAndAtOnce) {
    Object& a = e().createObject("a");
    a.add<Recorder>().id = "a";
    Object& b = e().createObject("b");
    b.add<Recorder>().id = "b";
    Object& c = e().createObject("c");
    e().runFrame();
    Ref<Object> ra(a), rb(b), rc(c);

    // A plain destroy marks the object and leaves it usable until the frame ends, so the
    // reference, the search and the name still work here. After the next frame, `a` must not be
    // used; the checks go through the Ref and the log.
    e().destroy(a);
    EXPECT_TRUE(ra);
    EXPECT_EQ(e().find("a"), &a) << "found by searches until the end of the frame";
    EXPECT_EQ(a.name(), "a");
    e().runFrame();
    EXPECT_FALSE(ra);
    EXPECT_EQ(e().find("a"), nullptr);
    EXPECT_EQ(only("a").back(), "a.destroy");

    e().destroy(b, 1.0f);
    e().destroy(b, 0.5f);  // the earliest wins
    // 0.45 s is short of the 0.5 s delay. Another 0.1 s makes 0.55 s, which is past 0.5 but well
    // before 1.0, so the removal can only come from the shorter request.
    e().runSeconds(0.45f);
    EXPECT_TRUE(rb);
    e().runSeconds(0.1f);
    EXPECT_FALSE(rb);

    // Removal at once empties the Ref without a frame being run.
    e().destroyNow(c);
    EXPECT_FALSE(rc);
}

namespace {
struct Finder : Behaviour {
    bool sawOther = false;
    std::string other;
    // Records whether the named object can be found at the moment of creation, which is what the
    // copy test below depends on.
    void onCreate() override { sawOther = Engine::get().find(other) != nullptr; }
    static void describe(Fields<Finder>& f) { f.field("other", &Finder::other); }
};
}  // namespace

TEST_F(Lifecycle, ACopyIsBuiltWholeBeforeItsFirstCreationStep) {
    registerType<Finder>("Finder");
    auto root = std::make_unique<Object>("pair");
    // Each child looks for the other. Whichever is created first can succeed only if its sibling
    // is already in the scene, so building and creating the children one by one would leave one
    // flag false.
    root->addChild("x").add<Finder>().other = "y";
    root->addChild("y").add<Finder>().other = "x";
    // Ownership of the tree moves into the engine, so the template is reached through the returned
    // reference from here on.
    Object& t = e().addTemplate(std::move(root));
    Object& copy = e().instantiate(t);
    EXPECT_TRUE(copy.findChild("x")->get<Finder>()->sawOther);
    EXPECT_TRUE(copy.findChild("y")->get<Finder>()->sawOther);
}

TEST_F(EngineTest, FrameTimeIsCappedScaledAndDrivesPhysicsTicks) {
    struct Counter : Behaviour {
        int physics = 0;
        void onPhysicsTick() override { ++physics; }
    };
    auto& c = e().createObject("c").add<Counter>();
    e().runFrame(5.f);  // a long stall counts as a third of a second
    EXPECT_FLOAT_EQ(e().time().frameTime(), Time::maxFrameTime);
    // 0.333 / 0.02 is 16.67, so 16 whole ticks fit and about 0.013 s is left over.
    EXPECT_EQ(c.physics, 16);  // 0.333 s / 0.02 s
    e().time().setTimeScale(0.f);
    e().runFrame(0.1f);
    EXPECT_EQ(c.physics, 16);
    EXPECT_FLOAT_EQ(e().time().frameTime(), 0.f);
    e().time().setTimeScale(2.f);
    e().runFrame(0.1f);
    // 0.1 s at double speed is 0.2 s, or ten more ticks: 16 + 10 = 26. The remainder of the first
    // frame is too small to add an eleventh.
    EXPECT_EQ(c.physics, 26);
}

TEST(RandomTest, SeededSequencesRepeatAndStayInRange) {
    Random a(42), b(42);
    for (int i = 0; i < 1000; ++i) {
        const float x = a.range(-2.f, 3.f);
        EXPECT_EQ(x, b.range(-2.f, 3.f));
        EXPECT_GE(x, -2.f);
        EXPECT_LE(x, 3.f);
        const glm::vec3 p = a.insideUnitSphere();
        // The result is not needed, but b must draw as often as a. Otherwise the two sequences
        // would be out of step at the next range() comparison.
        b.insideUnitSphere();
        // The squared length is enough to compare with a radius of 1.
        EXPECT_LE(glm::dot(p, p), 1.f);
    }
}

namespace {
// Types that override the per-frame steps at different depths: the engine walks each step only
// for the types that override it, which must include steps inherited from a class in between.
struct FrameOnly : Behaviour {
    std::string id;
    void onFrame() override { calls.push_back(id + ".frame"); }
};
struct PassThrough : FrameOnly {};  // overrides nothing itself
struct LateLeaf : PassThrough {      // a subclass of a subclass: its frame step comes from FrameOnly
    void onLateFrame() override { calls.push_back(id + ".late"); }
};
struct PhysicsOnly : Behaviour {
    std::string id;
    void onPhysicsTick() override { calls.push_back(id + ".physics"); }
};
struct Silent : Behaviour {};

// In its frame step: makes a new object with a ticking behaviour, and removes another at once.
struct Meddler : Behaviour {
    Ref<Object> victim;
    int made = 0;
    void onFrame() override {
        calls.push_back("m.frame");
        // The counter lets the first frame alone create an object. The creation happens while the
        // engine is walking the frame step, so the walk must cope with its list growing.
        if (made++ == 0) Engine::get().createObject("late").add<FrameOnly>().id = "new";
        // The Ref becomes empty once the victim is gone, so later frames skip this call.
        if (victim) Engine::get().destroyNow(*victim);
    }
    void onLateFrame() override { calls.push_back("m.late"); }
};
}  // namespace

TEST_F(Lifecycle, EachStepReachesTheTypesThatOverrideItAtAnyDepthInCreationOrder) {
    registerType<FrameOnly>("FrameOnly");
    registerType<PassThrough>("PassThrough");
    registerType<LateLeaf>("LateLeaf");
    registerType<PhysicsOnly>("PhysicsOnly");
    registerType<Silent>("Silent");
    // Deliberately left out of the registrations above, to show that a type gets its steps without
    // being registered.
    struct Unregistered : Behaviour {
        void onLateFrame() override { calls.push_back("u.late"); }
    };
    e().createObject("a").add<LateLeaf>().id = "a";
    e().createObject("s").add<Silent>();
    e().createObject("b").add<PhysicsOnly>().id = "b";
    e().createObject("c").add<PassThrough>().id = "c";
    e().createObject("u").add<Unregistered>();
    e().createObject("d").add<FrameOnly>().id = "d";
    calls.clear();
    e().runFrame(1.f / 50.f);  // one physics tick
    // Each step finishes for all objects before the next one starts. Within a step the order is by
    // creation and not by type: c.frame comes from PassThrough and still sits between a LateLeaf
    // and a FrameOnly.
    EXPECT_EQ(calls, (std::vector<std::string>{"b.physics", "a.frame", "c.frame", "d.frame", "a.late", "u.late"}));
    // Copies made from a template are of the registered type too.
    auto t = std::make_unique<Object>("t");
    t->add<LateLeaf>();
    Object& copy = e().instantiate(e().addTemplate(std::move(t)));
    copy.get<LateLeaf>()->id = "t";
    calls.clear();
    e().runFrame(0.f);
    EXPECT_EQ(calls, (std::vector<std::string>{"a.frame", "c.frame", "d.frame", "t.frame", "a.late", "u.late", "t.late"}));
    // The copy goes at the end of the next frame. The log is cleared after that frame, so the
    // comparison covers a frame that begins without it.
    e().destroy(copy);
    e().runFrame(0.f);
    calls.clear();
    e().runFrame(0.f);
    EXPECT_EQ(calls, (std::vector<std::string>{"a.frame", "c.frame", "d.frame", "a.late", "u.late"}));
}

TEST_F(Lifecycle, ABehaviourMadeOrRemovedDuringAStepIsTickedFromItsStartAndNeverAfterRemoval) {
    registerType<FrameOnly>("FrameOnly");
    registerType<Meddler>("Meddler");
    auto& m = e().createObject("m").add<Meddler>();
    // Created after m, so its turn in the frame step comes after the one that removes it.
    Object& victim = e().createObject("v");
    victim.add<FrameOnly>().id = "v";
    m.victim = victim;
    calls.clear();
    e().runFrame(0.f);
    // "v" goes before its turn in the same walk; "new" is not started until the next frame.
    EXPECT_EQ(calls, (std::vector<std::string>{"m.frame", "m.late"}));
    calls.clear();
    e().runFrame(0.f);
    EXPECT_EQ(calls, (std::vector<std::string>{"m.frame", "new.frame", "m.late"}));
}

TEST_F(Lifecycle, TicksKeepTheirOrderThroughManyRemovalsAndCompactions) {
    registerType<FrameOnly>("FrameOnly");
    registerType<PhysicsOnly>("PhysicsOnly");
    std::vector<Object*> objects;
    int next = 0;
    auto make = [&](int count) {
        // `next` runs on across calls, so ids stay unique and grow with creation order. Every
        // third object also gets a child that ticks in physics under the same id, and the child
        // goes when its parent does.
        for (int i = 0; i < count; ++i, ++next) {
            Object& o = e().createObject("o");
            o.add<FrameOnly>().id = std::to_string(next);
            if (next % 3 == 0) o.addChild("p").add<PhysicsOnly>().id = std::to_string(next);
            objects.push_back(&o);
        }
    };
    std::vector<std::string> expected;
    make(300);
    for (int round = 0; round < 4; ++round) {
        // Remove most of them (every fifth stays), from the front, the middle and the back.
        std::vector<Object*> kept;
        for (size_t i = 0; i < objects.size(); ++i)
            if (i % 5 == 0 || (round % 2 && i % 7 == 0)) kept.push_back(objects[i]);
            else e().destroy(*objects[i]);
        // The pointers to removed objects are dropped before the frame that deletes them. The
        // order of the survivors is kept, and make() appends behind them, so `objects` remains in
        // creation order. In round 0, 60 of 300 stay and 50 join, giving 110.
        objects = kept;
        e().runFrame(0.f);
        make(50);
        calls.clear();
        e().runFrame(1.f / 50.f);
        std::vector<std::string> physics, frame;
        for (Object* o : objects) {
            const std::string id = o->get<FrameOnly>()->id;
            frame.push_back(id + ".frame");
            if (std::stoi(id) % 3 == 0) physics.push_back(id + ".physics");
        }
        // The physics step runs in full before the frame step, so the expected log is all the
        // physics entries followed by all the frame entries.
        physics.insert(physics.end(), frame.begin(), frame.end());
        ASSERT_EQ(calls, physics) << "round " << round;
        std::vector<FrameOnly*> found = e().findObjectsOfType<FrameOnly>();
        ASSERT_EQ(found.size(), objects.size());
        for (size_t i = 0; i < found.size(); ++i) ASSERT_EQ(&found[i]->object(), objects[i]);
    }
}
