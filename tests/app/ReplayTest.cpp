// Recordings read back: what a run started from comes back exactly (the store's values of every
// kind, any bytes), and a damaged recording is refused with a message naming what is wrong.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/Replay.h"
#include "engine/prefs/PrefStore.h"

namespace {

// The stream is a temporary that ends with its statement, so the text is flushed and the file
// closed before the path is returned. Using the same name again overwrites the earlier file.
std::filesystem::path writeFile(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Builds a valid recording with extra fields appended last inside the "replay" object. A bad case
// repeats a key, as in a second "seed" of −1, and relies on the later value being the one that
// counts.
std::string header(const std::string& fields) {
    return "{\"replay\": {\"version\": 1, \"seed\": 3, \"contentHash\": \"ab\", \"scene\": \"Menu\", \"size\": [640, 480], "
           "\"prefs\": [], \"frameTimes\": [[0.02, 3]]" + fields + "}, \"events\": []}";
}

}  // namespace

TEST(Replay, TheStoredPreferencesComeBackExactly) {
    engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
    engine::prefs().setInt("level", 4);
    engine::prefs().setFloat("volume", std::nanf(""));
    engine::prefs().setFloat("sens", 0.1f);
    // The explicit lengths, 7 and 4, keep the zero bytes inside the strings; without them the text
    // would end at the first zero.
    engine::prefs().setString(std::string("odd\0key", 7), std::string("\xff\x00\n\"", 4));
    const std::string snapshot = app::prefsSnapshot();

    // A second store takes the place of the first, so the values read below have to come from the
    // snapshot.
    engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
    std::string error;
    ASSERT_TRUE(app::restorePrefs(snapshot, error)) << error;
    EXPECT_EQ(engine::prefs().getInt("level"), 4);
    // NaN never equals itself, so it needs its own check instead of a comparison.
    EXPECT_TRUE(std::isnan(engine::prefs().getFloat("volume")));
    EXPECT_EQ(engine::prefs().getFloat("sens"), 0.1f);
    EXPECT_EQ(engine::prefs().getString(std::string("odd\0key", 7)), std::string("\xff\x00\n\"", 4));
    // Taking the snapshot again also catches differences that the single reads would miss, such as
    // an additional entry.
    EXPECT_EQ(app::prefsSnapshot(), snapshot);
}

TEST(Replay, AGoodRecordingReadsBackItsStartAndFrameTimes) {
    std::string error;
    auto r = app::loadReplay(writeFile("good-recording.json", header("")), error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->start.seed, 3u);
    EXPECT_EQ(r->start.scene, "Menu");
    EXPECT_EQ(r->start.width, 640);
    // The pair [0.02, 3] stands for a time and how often it repeats, so it expands to three
    // frames.
    EXPECT_EQ(r->frameTimes, std::vector<float>(3, 0.02f));
}

TEST(Replay, DamagedRecordingsAreRefusedWithTheReason) {
    struct Case { std::string text; const char* reason; };
    const Case cases[] = {
        {"not json", "the file is not JSON"},
        {"{\"events\": []}", "it has no \"replay\" object"},
        {"{\"replay\": {\"version\": 2}, \"events\": []}", "\"version\" must be 1"},
        {header(", \"seed\": -1"), "\"seed\" must be a whole number >= 0"},
        {header(", \"size\": [10, 480]"), "\"size\" must be [width, height] in pixels, 64 to 8192"},
        {header(", \"frameTimes\": [[0.02]]"), "\"frameTimes\" must be a list of [time, count]"},
        {header(", \"frameTimes\": [[5, 1]]"), "a frame time must be 0 to 1 s"},
        {header(", \"frameTimes\": [[0.02, 100000001]]"), "at most 100,000,000 frames"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(app::loadReplay(writeFile("bad-recording.json", c.text), error)) << c.text;
        // The file name and the general reason must come first in each refusal, with the specific
        // reason after them.
        EXPECT_NE(error.find("bad-recording.json: not a recording: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::string error;
    // A file that does not exist gets a different message from one that is damaged.
    EXPECT_FALSE(app::loadReplay(std::filesystem::temp_directory_path() / "no-such-recording.json", error));
    EXPECT_NE(error.find("cannot read the recording"), std::string::npos) << error;
}

TEST(Replay, DamagedPreferencesAreRefused) {
    engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
    // One fault per entry: not a list, no key, two malformed keys, a key without a value, and a
    // malformed string value.
    const char* bad[] = {"{}", "[{\"int\": 1}]", "[{\"key\": \"6g\", \"int\": 1}]", "[{\"key\": \"6c6\", \"int\": 1}]",
                         "[{\"key\": \"6c\"}]", "[{\"key\": \"6c\", \"string\": \"zz\"}]"};
    for (const char* prefs : bad) {
        std::string error;
        EXPECT_FALSE(app::restorePrefs(prefs, error)) << prefs;
        EXPECT_FALSE(error.empty());
    }
}

// A replay in a window: each real frame runs the recorded frames its time and speed owe.
TEST(Replay, WindowPlaybackPausesChangesSpeedAndRestarts) {
    const float frame = 1.f / 60.f;
    const std::vector<float> times(600, frame);
    app::ReplayPlayback p;
    size_t next = 0;
    // Real frames of one recorded frame's length; the recorded frames they ran.
    auto play = [&](int realFrames, float real = 1.f / 60.f) {
        int ran = 0;
        for (int k = 0; k < realFrames; ++k) {
            // The playback only says how many frames are due; the position in the recording
            // belongs to the caller, who must advance it.
            const int due = p.framesDue(real, times, next);
            next += size_t(due);
            ran += due;
        }
        return ran;
    };
    EXPECT_EQ(play(60), 60) << "one to one";
    EXPECT_TRUE(p.key("space"));
    EXPECT_EQ(play(60), 0) << "paused";
    EXPECT_EQ(p.status(), "paused, speed 1x");
    EXPECT_TRUE(p.key("space"));
    EXPECT_EQ(play(60), 60) << "the paused time is not caught up";
    EXPECT_TRUE(p.key("-"));
    EXPECT_EQ(play(60), 30) << "half speed shows each frame twice";
    // Each press doubles the speed, from 0.5 through 1 and 2 to 4, and both "=" and "+" count as
    // faster.
    for (const char* k : {"=", "+", "="}) EXPECT_TRUE(p.key(k));
    EXPECT_EQ(p.speed(), 4.f);
    // Ten real frames at speed 4 run 40. That makes 190 of the 600 recorded frames so far, so the
    // end has not yet played a part.
    EXPECT_EQ(play(10), 40);
    // Ten presses are more than the range has steps, so the speed must stop at its limit.
    for (int k = 0; k < 10; ++k) p.key("=");
    EXPECT_EQ(p.speed(), app::ReplayPlayback::maxSpeed);
    for (int k = 0; k < 10; ++k) p.key("-");
    EXPECT_EQ(p.speed(), app::ReplayPlayback::minSpeed);
    EXPECT_FALSE(p.key("a")) << "other keys are left alone";

    // A stall of the window is caught up only so far, and the recording's end is its end.
    p.key("=");
    p.key("=");
    p.key("=");
    // Three doublings from the slowest speed arrive at 1, so the stall below is measured at normal
    // speed.
    EXPECT_EQ(p.speed(), 1.f);
    const int caughtUp = play(1, 10.f);  // half a second's worth (30 frames of 1/60 s in floats are just over it)
    EXPECT_TRUE(caughtUp == 29 || caughtUp == 30) << caughtUp;
    // With three frames left, a stall of one second owes far more than that, yet only three may
    // run, and after them none.
    next = times.size() - 3;
    EXPECT_EQ(play(1, 1.f), 3);
    EXPECT_EQ(play(1, 1.f), 0);

    EXPECT_FALSE(p.restartAsked());
    EXPECT_TRUE(p.key("r"));
    // The request stays set until restarted() acknowledges it.
    EXPECT_TRUE(p.restartAsked());
    p.restarted();
    EXPECT_FALSE(p.restartAsked());
    // The caller moves its own position back to the start; the playback only drops the time it
    // still owed.
    next = 0;
    EXPECT_EQ(play(1), 1) << "what was owed before the restart is forgotten";
}
