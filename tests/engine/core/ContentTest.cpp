// Content files: scenes, templates, instances, resources and the errors of bad files.

#include <filesystem>
#include <fstream>

#include "TestScene.h"
#include "engine/core/Assets.h"
#include "engine/core/ContentLoader.h"
#include "engine/core/Screen.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// A plain struct, not a component: its describe() lets it be read as a nested object inside Holder
// and as a list entry inside Catalogue. Fields left out of the JSON keep the defaults here.
struct Stats {
    int lives = 1;
    float speed = 0;
    static void describe(Fields<Stats>& f) { f.field("lives", &Stats::lives).field("speed", &Stats::speed); }
};
struct Catalogue {
    std::vector<Stats> entries;
    std::vector<Ref<Object>> templates;
    Color tint;
    static void describe(Fields<Catalogue>& f) {
        f.field("entries", &Catalogue::entries).field("templates", &Catalogue::templates).field("tint", &Catalogue::tint);
    }
};
// One field for each kind of value the scene tests need: numbers, a vector, text, a reference to
// an object, a reference to a component, a list of references and a nested struct. The field names
// given in describe() are the JSON keys, and an unlisted key is an error.
struct Holder : Behaviour {
    int count = 0;
    glm::vec3 offset{0.f};
    std::string label;
    Ref<Object> target;
    Ref<Holder> peer;
    std::vector<Ref<Object>> cells;
    Stats stats;
    static void describe(Fields<Holder>& f) {
        f.field("count", &Holder::count).field("offset", &Holder::offset).field("label", &Holder::label);
        f.field("target", &Holder::target).field("peer", &Holder::peer).field("cells", &Holder::cells);
        f.field("stats", &Holder::stats);
    }
};

// Writes a small content folder for one test.
struct ContentDir {
    fs::path root;
    ContentDir() {
        // The process id keeps test processes running side by side apart, and the counter
        // separates the folders made within one process.
        root = fs::temp_directory_path() / ("skirmish-content-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(counter()++));
        fs::create_directories(root / "scenes");
        fs::create_directories(root / "templates");
        fs::create_directories(root / "resources");
    }
    ~ContentDir() { fs::remove_all(root); }
    void write(const std::string& rel, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed when the statement ends and
        // can be loaded right away. Writing the same path again replaces its text. The stream
        // creates no folders, so rel must lie in one of those made by the constructor.
        std::ofstream(root / rel) << text;
    }
    static int& counter() { static int n = 0; return n; }
};
}  // namespace

// The order of construction matters: the engine in the base comes first, then dir makes its
// folders, and the body then points the content directory at them.
struct Content : EngineTest {
    ContentDir dir;
    Content() {
        registerType<Holder>("Holder");
        registerResourceType<Catalogue>("Catalogue");
        setContentDir(dir.root);
    }
    // This body runs before dir is destroyed, so the content directory has moved away by the time
    // the folder is deleted.
    ~Content() override { setContentDir(SKIRMISH_CONTENT_DIR); }
};

// Army stands first in the file but refers to Canvas and Canvas/Panel, which come later, so paths
// can be resolved only once the scene's objects exist.
TEST_F(Content, ASceneWithReferencesByPathTemplatesAndInstances) {
    dir.write("templates/Knight.json", R"({"name": "Knight", "tag": "Knight", "components": [{"type": "Holder", "count": 3, "target": "Body"}],
        "children": [{"name": "Body", "position": [0, 1, 0]}]})");
    dir.write("scenes/Field.json", R"({"objects": [
        {"name": "Army", "position": [-4, 0, 2], "components": [{"type": "Holder", "label": "army",
            "target": {"template": "Knight"}, "peer": "Canvas/Panel", "cells": ["Canvas", null, "Canvas/Panel"],
            "stats": {"lives": 5, "speed": 2.5}, "offset": [1, 2, 3]}]},
        {"name": "Canvas", "children": [{"name": "Panel", "components": [{"type": "Holder"}]}]},
        {"template": "Knight", "position": [3, 0, 0], "components": [{"type": "Holder", "count": 9}],
         "children": [{"name": "Body", "scale": [2, 2, 2]}]}]})");
    ASSERT_TRUE(e().loadSceneNow("Field")) << Log::lines().back().text;
    EXPECT_EQ(e().activeSceneName(), "Field");
    Holder* army = e().find("Army")->get<Holder>();
    EXPECT_EQ(army->label, "army");
    EXPECT_EQ(army->stats.lives, 5);
    EXPECT_FLOAT_EQ(army->stats.speed, 2.5f);
    EXPECT_EQ(army->offset, glm::vec3(1, 2, 3));
    ASSERT_TRUE(army->target);
    // The {"template": ...} form refers to the template itself and creates no instance, unlike a
    // "template" entry in the object list.
    EXPECT_TRUE(army->target->isTemplate());
    // The path names an object, but the field is a Ref<Holder>, so what it gets is the Holder
    // component on that object.
    EXPECT_EQ(army->peer.get(), e().find("Canvas/Panel")->get<Holder>());
    ASSERT_EQ(army->cells.size(), 3u);
    EXPECT_FALSE(army->cells[1]) << "null is an empty entry";

    // The scene entry gives neither a name nor a tag, so both are taken over from the template.
    Object* instance = e().findWithTag("Knight");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->name(), "Knight");
    Holder* h = instance->get<Holder>();
    EXPECT_EQ(h->count, 9) << "the instance overrides the template's value";
    EXPECT_EQ(h->target.get(), instance->findChild("Body")) << "references point inside the instance";
    EXPECT_EQ(instance->findChild("Body")->transform().localScale(), glm::vec3(2.f));
    // The entry's "Body" was matched by name with the template's child and changed its scale. Had
    // it been added instead, there would be two children.
    EXPECT_EQ(instance->childCount(), 1u);
    EXPECT_EQ(Log::errorCount(), 0);
}

// One scene for both kinds of screen: objects marked for the other kind are switched off.
TEST_F(Content, ObjectsOnlyOnOneKindOfScreen) {
    dir.write("templates/Stick.json", R"({"name": "Stick", "onlyOn": "touch", "children": [{"name": "Knob"}]})");
    dir.write("scenes/Level.json", R"({"objects": [
        {"name": "Desk Camera", "onlyOn": "desktop"},
        {"name": "Touch Rig", "onlyOn": "touch", "children": [{"name": "Camera"}]},
        {"name": "Hidden", "onlyOn": "touch", "active": false},
        {"name": "Canvas", "children": [{"template": "Stick"}]},
        {"name": "Always"}]})");
    struct Case { bool touch; std::vector<const char*> shown, off; };
    const Case cases[] = {
        {false, {"Desk Camera", "Always"}, {"Touch Rig", "Touch Rig/Camera", "Hidden", "Canvas/Stick", "Canvas/Stick/Knob"}},
        {true, {"Touch Rig/Camera", "Canvas/Stick/Knob", "Always"}, {"Desk Camera", "Hidden"}},
    };
    for (const Case& c : cases) {
        Screen::setTouchScreen(c.touch);
        e().dropTemplate("Stick");  // a file is read under the mode of its time
        ASSERT_TRUE(e().loadSceneNow("Level")) << Log::lines().back().text;
        for (const char* path : c.shown) EXPECT_TRUE(e().find(path)) << path << (c.touch ? " on touch" : " on desktop");
        // find() does not return objects that are switched off, nor those below them, which is why
        // "Touch Rig/Camera" is listed too. "Hidden" is off in both modes: the matching screen
        // does not switch on what "active": false switched off.
        for (const char* path : c.off) EXPECT_FALSE(e().find(path)) << path << (c.touch ? " on touch" : " on desktop");
    }
    // The screen kind is a static setting that outlives this test's engine, so it is put back for
    // the tests that follow.
    Screen::setTouchScreen(false);
    EXPECT_EQ(Log::errorCount(), 0);
}

TEST_F(Content, ResourcesAreLoadedOncePerNameAndOfTheirOwnType) {
    dir.write("resources/Level data.json", R"({"type": "Catalogue", "entries": [{"lives": 2}, {"speed": 1}], "tint": "#ff000080"})");
    dir.write("resources/Other.json", R"({"type": "SomethingElse"})");
    auto a = Resources::load<Catalogue>("Level data");
    auto b = Resources::load<Catalogue>("Level data");
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->entries.size(), 2u);
    // The last two hex digits are the alpha: 0x80 is 128, so 128 / 255 ≈ 0.502.
    EXPECT_NEAR(a->tint.a, 128.f / 255.f, 1e-6f);
    EXPECT_FALSE(Resources::load<Catalogue>("Other")) << "a resource of another type counts as absent";
    EXPECT_FALSE(Resources::load<Catalogue>("Missing"));
    // Neither a resource of another type nor a missing one is logged as an error, whereas the
    // malformed names below are.
    EXPECT_EQ(Log::errorCount(), 0);
    // The first name would lead back to the existing "Level data" file, so it must be refused for
    // its form and not because nothing is found there.
    for (const char* outside : {"../resources/Level data", "/etc/passwd", "a\\..\\b"}) {
        // Cleared per name, so that the message for an earlier name cannot satisfy the check for
        // this one.
        Log::clear();
        EXPECT_FALSE(Resources::load<Catalogue>(outside)) << outside;
        EXPECT_TRUE(Log::contains("is not a content name", LogLevel::Error)) << outside;
    }
}

TEST_F(Content, BadFilesStopTheLoadWithOneLineNamingTheFileAndTheField) {
    struct Case { const char* scene; const char* expected; };
    // The expected text is searched for within the logged line. Two cases of large numbers fail at
    // different stages: 1e309 is too big for a double, so the parser refuses it and no field is
    // named, while 1e300 parses as a double but does not fit the float field, so the error carries
    // the field's path.
    const Case cases[] = {
        {R"({"objects": [)", "scenes/Bad.json: parse error at line 1"},
        {R"({"objects": [{"name": "a", "components": [{"type": "NoSuchType"}]}]})",
         "scenes/Bad.json: /objects/0/components/0/type: unknown component type \"NoSuchType\""},
        {R"({"objects": [{"components": [{"type": "Holder", "count": "three"}]}]})",
         "scenes/Bad.json: /objects/0/components/0/count: expected a whole number"},
        {R"({"objects": [{"components": [{"type": "Holder", "nope": 1}]}]})",
         "scenes/Bad.json: /objects/0/components/0/nope: Holder has no field \"nope\""},
        {R"({"objects": [{"components": [{"type": "Holder", "target": "Nowhere"}]}]})",
         "scenes/Bad.json: /objects/0/components/0/target: no object at path \"Nowhere\""},
        {R"({"objects": [{"children": [{"name": "x", "components": [{"type": "Holder", "stats": {"lives": 1.5}}]}]}]})",
         "scenes/Bad.json: /objects/0/children/0/components/0/stats/lives: expected a whole number"},
        {R"({"objects": [{"layer": 40}]})", "scenes/Bad.json: /objects/0/layer: expected a layer 0 … 31"},
        {R"({"objects": [{"template": "Ghost"}]})", "scenes/Bad.json: /objects/0/template: no template \"Ghost\""},
        {R"({"objects": [{"components": [{"type": "Holder", "cells": [1]}]}]})",
         "scenes/Bad.json: /objects/0/components/0/cells/0: expected an object path"},
        {R"({"objects": [{"components": [{"type": "Holder", "count": 1e309}]}]})",
         "scenes/Bad.json: number overflow parsing '1e309'"},
        {R"({"objects": [{"components": [{"type": "Holder", "stats": {"speed": 1e300}}]}]})",
         "scenes/Bad.json: /objects/0/components/0/stats/speed: number out of range"},
        {R"({"objects": [{"components": [{"type": "Holder", "offset": [0, -1e39, 0]}]}]})",
         "scenes/Bad.json: /objects/0/components/0/offset/1: number out of range"},
        {R"({"objects": [{"position": [0, 0, 1000001]}]})",
         "scenes/Bad.json: /objects/0/position: a position lies within 1000000 m of the origin"},
        {R"({"objects": [{"scale": [1, 0, 1]}]})", "scenes/Bad.json: /objects/0/scale: a scale is positive on every axis"},
        {R"({"objects": [{"scale": [1, 1, -2]}]})", "scenes/Bad.json: /objects/0/scale: a scale is positive on every axis"},
        {R"({"objects": [{"template": "../scenes/Bad"}]})",
         "scenes/Bad.json: /objects/0/template: templates: \"../scenes/Bad\" is not a content name"},
        {R"({"objects": [{"template": "/tmp/Knight"}]})",
         "scenes/Bad.json: /objects/0/template: templates: \"/tmp/Knight\" is not a content name (an absolute path)"},
        {R"({"objects": [{"template": "a/./b"}]})", "is not a content name"},
        {R"({"objects": [{"onlyOn": "phone"}]})", "scenes/Bad.json: /objects/0/onlyOn: expected \"touch\" or \"desktop\""},
    };
    // Stands in the scene that is current before the loads. Finding it after every failure shows
    // that the old scene is not torn down until the new file has proved good.
    e().createObject("survivor-of-the-old-scene");
    for (const auto& c : cases) {
        Log::clear();
        dir.write("scenes/Bad.json", c.scene);
        EXPECT_FALSE(e().loadSceneNow("Bad")) << c.scene;
        ASSERT_FALSE(Log::lines().empty()) << c.scene;
        // The last line of the log must be the load's error, so nothing may be logged after it.
        const auto& last = Log::lines().back();
        EXPECT_EQ(last.level, LogLevel::Error);
        EXPECT_NE(last.text.find(c.expected), std::string::npos) << last.text;
        EXPECT_NE(e().find("survivor-of-the-old-scene"), nullptr) << "a failed load keeps the current scene";
    }
    Log::clear();
    EXPECT_FALSE(e().loadSceneNow("Missing"));
    EXPECT_TRUE(Log::contains("scenes/Missing.json is missing", LogLevel::Error));
}

TEST_F(Content, AHugeBadValueIsQuotedShortInTheError) {
    const std::string name(5'000'000, 'G');
    dir.write("scenes/Bad.json", R"({"objects": [{"template": ")" + name + R"("}]})");
    EXPECT_FALSE(e().loadSceneNow("Bad"));
    ASSERT_FALSE(Log::lines().empty());
    const std::string& error = Log::lines().back().text;
    EXPECT_LT(error.size(), 300u) << error.substr(0, 300);
    // The quote keeps the first 80 bytes, marks the cut with an ellipsis and gives the full size,
    // so the reader still learns how large the value was.
    EXPECT_NE(error.find("templates: \"" + std::string(80, 'G') + "…\" (5000000 bytes) is not a content name"), std::string::npos)
        << error.substr(0, 300);
    // A number of a million digits overflows in the parser, whose message quotes the number's
    // text. That path has to be shortened as well, not just the one for content names.
    dir.write("scenes/Bad.json", R"({"objects": [{"position": [)" + std::string(1'000'000, '9') + "]}]}");
    EXPECT_FALSE(e().loadSceneNow("Bad"));
    EXPECT_LT(Log::lines().back().text.size(), 300u);
}

TEST_F(Content, ALoadRequestedDuringAFrameHappensAtTheStartOfTheNext) {
    dir.write("scenes/A.json", R"({"objects": [{"name": "in A"}]})");
    dir.write("scenes/B.json", R"({"objects": [{"name": "in B"}]})");
    // The position in this list is the scene's index: A is 0 and B is 1.
    e().setBuildScenes({"A", "B"});
    ASSERT_TRUE(e().loadSceneNow("A"));
    // This merely records the request. The running scene stays whole until the next frame begins,
    // so code that asks for a load in mid-frame can go on using its objects.
    e().loadScene(1);
    EXPECT_EQ(e().activeSceneName(), "A");
    EXPECT_NE(e().find("in A"), nullptr);
    e().runFrame();
    EXPECT_EQ(e().activeSceneName(), "B");
    EXPECT_EQ(e().activeSceneIndex(), 1);
    // The new scene replaces the old one and is not added to it.
    EXPECT_EQ(e().find("in A"), nullptr);
    EXPECT_NE(e().find("in B"), nullptr);
}
