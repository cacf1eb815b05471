// Input scripts: timed events delivered in their frames, and malformed scripts refused with the
// line and the reason.

#include <string>
#include <vector>

#include "InputFixture.h"
#include "engine/input/InputScript.h"

using namespace engine;

namespace {
// Ends in a slash, so file names are appended as they stand. Load errors quote the path just as it
// was passed in, which is why the expected messages below are built from this string too.
const std::string dir = std::string(SKIRMISH_TEST_DIR) + "/scripts/";
}

TEST_F(InputFixture, ScriptEventsArriveInTheFramesOfTheirTimes) {
    std::string error;
    auto script = InputScript::load(dir + "keys.json", error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(script->eventCount(), 6u);
    // The move leaves script empty, so the returned reference is the way to ask the running script
    // whether it has finished.
    InputScript& s = input().addSource(std::move(script));
    eng->time().setTimeScale(0.f);  // script times are real time

    frame();  // frame 0, time 0
    EXPECT_TRUE(Input::getKeyDown("a"));
    frame();  // frame 1
    EXPECT_TRUE(Input::getKey("a"));
    EXPECT_EQ(Input::mousePosition(), glm::vec2(0, 0));
    frame();  // frame 2
    EXPECT_EQ(Input::mousePosition(), glm::vec2(5, 6));
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse ScrollWheel"), -0.1f);
    // Guards against an early release: frame 2 begins at about 0.033 s, while the release is seen
    // in the frame that begins at 0.05 s.
    EXPECT_FALSE(Input::getKeyUp("a"));
    frame();  // frame 3 begins at 3/60 s = 0.05 s
    EXPECT_TRUE(Input::getKeyUp("a"));
    frame();  // frame 4
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).position, glm::vec2(50, 60));
    // The end of the touch is still to come, so the script is not finished until frame 5 has
    // delivered it.
    EXPECT_FALSE(s.finished());
    frame();  // frame 5
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(s.finished());
    // The fixture clears the log before each test, so this count covers this run alone.
    EXPECT_EQ(Log::errorCount(), 0);
}

TEST_F(InputFixture, ScriptTimesCountFromWhenTheScriptIsAdded) {
    // These frames would put a script frame counted from the engine's start in the past. Counted
    // from addSource, the next frame is script frame 0 and brings nothing, and the one after it is
    // frame 1 and presses "w".
    eng->runFrames(10);
    std::string error;
    auto script = InputScript::parse(R"({"events": [{"frame": 1, "type": "keyDown", "key": "w"}]})", "late.json", error);
    ASSERT_TRUE(script) << error;
    input().addSource(std::move(script));
    frame();
    EXPECT_FALSE(Input::getKey("w"));
    frame();
    EXPECT_TRUE(Input::getKeyDown("w"));
}

TEST(InputScriptErrors, MalformedScriptsAreRefusedWithLineAndReason) {
    struct Case { std::string text; std::string expected; };
    const std::vector<Case> cases = {
        {"{\"events\": [\n{\"time\": 0, \"type\": \"keyDown\" \"key\": \"a\"}\n]}", "bad.json:2: syntax error"},
        {"{\"events\": [\n{\"time\": 0,\n \"type\": \"jump\"}]}", "bad.json:3: unknown event type \"jump\""},
        {"{\"events\": [\n{\"type\": \"wheel\", \"delta\": 1,\n\n \"time\": -0.5}]}",
         "bad.json:4: \"time\" must be a number of seconds >= 0"},
        {"{\"events\": [\n{\"type\": \"wheel\", \"delta\": 1, \"time\": \"soon\"}]}",
         "bad.json:2: \"time\" must be a number of seconds >= 0"},
        {"{\"events\": [\n{\"type\": \"wheel\", \"delta\": 1, \"frame\": 1.5}]}",
         "bad.json:2: \"frame\" must be a whole frame number >= 0"},
        {"{\"events\": [\n{\"type\": \"wheel\", \"delta\": 1, \"time\": 1, \"frame\": 3}]}", "bad.json:2: an event has either"},
        {"{\"events\": [\n{\"time\": 1, \"type\": \"wheel\", \"delta\": 1},\n{\"type\": \"wheel\", \"delta\": 1}]}",
         "bad.json:3: the event has no \"time\" or \"frame\""},
        {"{\"events\": [\n{\"time\": 0, \"type\": \"keyDown\",\n \"key\": \"hyper\"}]}", "bad.json:3: unknown key \"hyper\""},
        {"{\"events\": [\n{\"time\": 0, \"type\": \"buttonDown\", \"button\": 7}]}", "bad.json:2: \"button\" must be"},
        {"{\"events\": [\n{\"time\": 0, \"type\": \"keyDown\", \"key\": \"a\",\n \"duration\": 2}]}",
         "bad.json:3: unknown field \"duration\" for a keyDown event"},
        {"{\"events\": [\n{\"time\": 0, \"type\": \"touchBegin\", \"finger\": 1}]}", "bad.json:2: the event has no \"position\""},
        {"{\"events\": [\n{\"time\": 0, \"type\": \"click\", \"target\": \"\"}]}", "bad.json:2: \"target\" must be"},
        {"{\"events\": [\n 3]}", "bad.json:2: an event must be an object"},
        {"[]", "bad.json:1: an input script is an object"},
        {"{\"evnts\": []}", "bad.json:1: unknown key \"evnts\""},
        {"{\"events\": [\n{\"time\": 1e309, \"type\": \"wheel\", \"delta\": 1}]}", "bad.json:2: number overflow"},
        {"{\"events\": [\n{\"time\": 0, \"type\": \"wheel\", \"delta\": 1e300}]}", "bad.json:2: \"delta\" must be"},
        {"{\"events\": [\n{\"time\": 0, \"type\": \"touchBegin\", \"finger\": 1, \"position\": [1, 1]},\n"
         "{\"time\": 0.5, \"type\": \"touchEnd\", \"finger\": 2}]}",
         "bad.json:3: touch 2 is not down"},
        {"{\"events\": [\n{\"time\": 2, \"type\": \"touchEnd\"},\n"
         "{\"time\": 1, \"type\": \"touchBegin\", \"position\": [1, 1]},\n"
         "{\"time\": 1.5, \"type\": \"touchBegin\", \"position\": [2, 2]}]}",
         "bad.json:4: touch 0 is already down"},
        {"{\"events\": [\n{\"frame\": 3, \"type\": \"touchMove\", \"finger\": 3, \"position\": [1, 1]}]}",
         "bad.json:2: touch 3 is not down"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(InputScript::parse(c.text, "bad.json", error)) << c.text;
        // rfind with position 0 can match only at the start, so this is a prefix test. It lets a
        // case give just the line and the opening words of a longer message.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << "got: " << error << "\nfor: " << c.text;
    }
}

TEST(InputScriptErrors, LoadNamesTheFile) {
    std::string error;
    EXPECT_FALSE(InputScript::load(dir + "bad_time.json", error));
    EXPECT_EQ(error, dir + "bad_time.json:5: \"time\" must be a number of seconds >= 0");
    // error still holds the previous message here; the exact comparison below also shows that a
    // load replaces the text and does not append to it. With nothing read there is no line number
    // to give.
    EXPECT_FALSE(InputScript::load(dir + "missing.json", error));
    EXPECT_EQ(error, dir + "missing.json: cannot read the input script");
}

TEST_F(InputFixture, ScriptEventsThatCannotApplyAreErrorLines) {
    std::string error;
    // A framed move of a finger that a timed touch never put down: only the run can tell.
    auto script = InputScript::parse(R"({"events": [
        {"frame": 0, "type": "touchMove", "finger": 3, "position": [1, 1]},
        {"frame": 0, "type": "click", "target": "Canvas/Nothing"},
        {"time": 9, "type": "touchBegin", "finger": 3, "position": [1, 1]}]})", "run.json", error);
    // Parsing has to accept this script: whether an object exists at the click's target depends on
    // the scene, so that is found out only when the event is due.
    ASSERT_TRUE(script) << error;
    input().addSource(std::move(script));
    // One frame is enough, since both faulty events belong to frame 0. The touch at 9 s never
    // comes due, so finger 3 stays up.
    frame();
    EXPECT_TRUE(Log::contains("touch 3 is not down", LogLevel::Error));
    EXPECT_TRUE(Log::contains("run.json:3: click: no active object at \"Canvas/Nothing\"", LogLevel::Error));
    // A click without a target must not leave a press of button 0 behind.
    EXPECT_FALSE(Input::getMouseButton(0));
}
