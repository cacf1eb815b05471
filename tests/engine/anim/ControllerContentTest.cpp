// Controllers and clips from content: what loads, and a clear error naming the file and the
// item for everything that does not.

#include "AnimTestScene.h"
#include "engine/core/ContentLoader.h"

using namespace engine;

// Loads animation controllers by three routes: by name through Assets, as a component field of an
// object that ContentLoader builds, and from JSON text passed straight to
// AnimatorController::read. The first test fixes how states, clips and sharing come out of a good
// file; the others expect a refusal and compare its message. A message is the file name, a path
// into the JSON and the reason, and a nested load puts the outer file and path in front of the
// inner one. Changing a path or its wording therefore breaks these tests.
TEST_F(AnimTest, AControllerLoadsItsStatesParametersAndClips) {
    auto c = controller("Unit");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->file, "anim/Unit.json");
    ASSERT_EQ(c->states.size(), 4u);
    // The default state is stored as an index into states, not as a name.
    EXPECT_EQ(c->states[size_t(c->defaultState)].name, "Idle");
    EXPECT_EQ(c->states[1].clip->assetName(), "UnitAttack");         // from anim/clips/
    EXPECT_EQ(c->states[2].clip->file, "anim/Unit.json");            // the file's own clip
    EXPECT_FLOAT_EQ(c->states[2].clip->length, 0.5f);
    EXPECT_FLOAT_EQ(c->states[0].clip->length, 1.f);                 // the last key's time
    EXPECT_EQ(c->fromAnyState.size(), 1u);
    // c keeps the first controller alive during the second request, so equal addresses mean the
    // same object and not memory used again.
    EXPECT_EQ(c.get(), controller("Unit").get());                    // loaded once, shared
}

TEST_F(AnimTest, ControllerFilesNamingMissingThingsFailWithFileAndItem) {
    // These messages are compared whole. In the first, the path leads to the clip key of state 0,
    // and the brackets hold the reason from the clip file that was tried.
    const struct { const char* name; const char* expected; } cases[] = {
        {"MissingClip", "anim/MissingClip.json: /states/0/clip: no clip \"Nope\" (anim/clips/Nope.json: cannot open the file)"},
        {"MissingParam", "anim/MissingParam.json: /transitions/0/conditions/0/param: no parameter \"shown\""},
        {"Absent", "anim/Absent.json: cannot open the file"},
    };
    for (const auto& c : cases) {
        // A new string for each case keeps an earlier message from passing for this one.
        std::string error;
        EXPECT_FALSE(Assets::get<AnimatorController>(c.name, error));
        EXPECT_EQ(error, c.expected);
    }
    // The same through an object's content: the load stops with the field's path.
    const Json doc = Json::parse(R"({"name": "Panel", "components": [{"type": "Animator", "controller": "MissingClip"}]})");
    std::string error;
    EXPECT_FALSE(ContentLoader::buildObject(doc, "templates/Panel.json", error));
    // Read from left to right: the object's file, the controller field of its component 0, then
    // the controller's own file and the path inside it.
    EXPECT_NE(error.find("templates/Panel.json: /components/0/controller: anim/MissingClip.json: /states/0/clip"),
              std::string::npos) << error;
}

TEST_F(AnimTest, MalformedControllersNameTheOffendingItem) {
    // A printf format with two slots: the entries of the track list, then whatever follows that
    // list. Text for the second slot has to bring its own leading comma, as the events cases do.
    const char* clip = R"("clips": {"C": {"tracks": [%s]%s}})";
    auto withClip = [&](const std::string& tracks, const std::string& events = "") {
        char buf[1024];
        // Text beyond the buffer is cut off, which would leave broken JSON, so keep the cases
        // short.
        std::snprintf(buf, sizeof buf, clip, tracks.c_str(), events.c_str());
        return R"({"parameters": {"b": "bool"}, "states": [{"name": "A", "clip": "C"}], )" + std::string(buf) + "}";
    };
    // The outer braces are left out so that a case can add its transitions before closing. The
    // parameters cover three kinds, each with its own rules for conditions.
    const std::string states = R"("parameters": {"b": "bool", "t": "trigger", "f": "float"}, "states": [{"name": "A"}, {"name": "B"}])";
    // A key is a pair of time and value, so keys/1/0 is the time of the second key (0.5 after 1,
    // hence refused) and keys/0/1 the value of the first. The transition to "C" has an exit time,
    // so the unknown state is what gets reported.
    const struct { std::string doc; const char* expected; } cases[] = {
        {"{}", "/: a controller needs \"states\""},
        {R"({"states": [{"name": "A", "clpi": "X"}]})", "/states/0/clpi: unknown key of a state"},
        {R"({"states": [{"name": "A"}, {"name": "A"}]})", "/states/1: a second state \"A\""},
        {R"({"states": [{"name": "A", "clip": null}]})", "/states/0/clip: expected a clip name"},
        {R"({"parameters": {"x": "string"}, "states": [{"name": "A"}]})", "/parameters/x: expected bool, trigger, int or float"},
        {"{" + states + R"(, "transitions": [{"from": "A", "to": "C", "exitTime": 1}]})", "/transitions/0/to: no state \"C\""},
        {"{" + states + R"(, "transitions": [{"from": "A", "to": "B"}]})", "/transitions/0: a transition needs a condition or an exit time"},
        {"{" + states + R"(, "transitions": [{"from": "A", "to": "B", "conditions": [{"param": "b", "greater": 1}]}]})",
         "/transitions/0/conditions/0: a bool condition tests"},
        {"{" + states + R"(, "transitions": [{"from": "A", "to": "B", "conditions": [{"param": "t", "is": true}]}]})",
         "/transitions/0/conditions/0: a trigger condition has no test"},
        {"{" + states + R"(, "transitions": [{"from": "A", "to": "B", "conditions": [{"param": "f", "equals": 1}]}]})",
         "/transitions/0/conditions/0/equals: float conditions test greater or less"},
        {withClip(R"({"property": "spin", "keys": [[0, 1]]})"), "/clips/C/tracks/0/property: unknown property \"spin\""},
        {withClip(R"({"property": "active", "keys": [[0, true]]})"), "/clips/C/tracks/0/path: the active flag is animated on children only"},
        {withClip(R"({"path": "A", "property": "localPosition", "keys": [[1, [0, 0, 0]], [0.5, [0, 1, 0]]]})"),
         "/clips/C/tracks/0/keys/1/0: key times must not decrease"},
        {withClip(R"({"path": "A", "property": "localPosition", "keys": [[0, [0, 0]]]})"),
         "/clips/C/tracks/0/keys/0/1: expected a list of 3 numbers"},
        {withClip(R"({"component": "T", "field": "f", "keys": [[0, 1], [1, true]]})"),
         "/clips/C/tracks/0/keys/1/1: every key of a track has the same kind of value"},
        {withClip(R"({"component": "T", "field": "f", "keys": [[0, "#12"]]})"), "/clips/C/tracks/0/keys/0/1: expected a colour"},
        {withClip(R"({"component": "T", "keys": [[0, 1]]})"), "/clips/C/tracks/0: a track needs \"property\", or \"component\" and \"field\""},
        {withClip("", R"(, "events": [{"at": 1.5, "call": "Hit"}])"), "/clips/C/events/0/at: an event's time lies in 0 … 1"},
        {withClip("", R"(, "events": [{"at": 0.5}])"), "/clips/C/events/0: an event needs \"at\" and \"call\""},
    };
    for (const auto& c : cases) {
        AnimatorController ctl;
        ReadContext ctx;
        // No file is opened here; the name is set by hand because read puts it in front of its
        // message.
        ctx.file = "anim/Bad.json";
        // The texts are valid JSON, so it is the controller reader that must refuse them, not the
        // parser.
        EXPECT_FALSE(AnimatorController::read(ctl, Json::parse(c.doc), ctx)) << c.doc;
        // rfind from position 0 matches only at the start, so the message must begin with the file
        // name.
        EXPECT_EQ(ctx.error.rfind("anim/Bad.json: ", 0), 0u) << ctx.error;
        EXPECT_NE(ctx.error.find(c.expected), std::string::npos) << "got: " << ctx.error << "\nwanted: " << c.expected;
    }
}
