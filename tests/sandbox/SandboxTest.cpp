// The sandbox: blocks fill rectangles at the troop's spacing facing the other side, the count
// per side stops at its cap, set-ups survive a save and load and damaged files are refused with
// a message naming the fault, and the placing tools work through the pointer.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/Registration.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Camera.h"
#include "sandbox/Sandbox.h"

namespace fs = std::filesystem;
using game::Sandbox;
using game::SandboxSetup;
using game::Side;

namespace {

// Drives the sandbox on the small test content, both by direct calls and by queued pointer events,
// and reads the outcome from the scene's tagged objects, the counts per side and the log. Tests of
// plain set-up data call the free functions and need no engine; the others use this fixture, which
// has the scene loaded and one frame run before the test body starts. Preferences, content folder,
// log and XDG_DATA_HOME are global to the process, so they are set before the engine exists.
struct SandboxFixture : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;
    // The process id keeps test processes that run at the same time out of each other's folder.
    fs::path data = fs::temp_directory_path() / ("skirmish-sandbox-" + std::to_string(::getpid()));

    SandboxFixture() {
        engine::Log::setEcho(false);
        engine::Log::clear();
        fs::remove_all(data);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        engine::setContentDir(SKIRMISH_TEST_DIR "/content");
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
        eng = std::make_unique<engine::Engine>();
        app::registerAllTypes();
        Sandbox::resetForNewRun();
        EXPECT_TRUE(eng->loadSceneNow("Sandbox"));
        eng->runFrame();
    }
    ~SandboxFixture() override {
        // The engine goes first, while the content folder it was built on is still the current
        // one; the shipped folder is then put back for later tests in this process.
        eng.reset();
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
        fs::remove_all(data);
    }
    // Looked up on every call, because starting a battle loads the scene afresh; don't hold the
    // reference across such a load.
    Sandbox& sandbox() { return *Sandbox::instance; }
    /// Positions of the units of a tag, with their yaw.
    std::vector<glm::vec4> units(const char* tag) {
        // Each entry is x, y, z and, in w, the yaw in degrees.
        std::vector<glm::vec4> out;
        for (engine::Object* o : eng->findAllWithTag(tag)) {
            const glm::vec3 p = o->transform().position();
            out.push_back({p.x, p.y, p.z, o->transform().eulerAngles().y});
        }
        return out;
    }
    // Only queues the move. It takes effect in the next frame, so a following mouse() call handles
    // the move and the button in one frame, in that order.
    void pointAt(const glm::vec3& world) {
        const glm::vec3 p = engine::Camera::main()->worldToScreenPoint(world);
        engine::Input::get().queue(engine::InputEvent::pointerMove({p.x, p.y}));
    }
    void mouse(bool down) {
        engine::Input::get().queue(down ? engine::InputEvent::buttonDown(0) : engine::InputEvent::buttonUp(0));
        eng->runFrame();
    }
};

TEST(SandboxSetup, RectanglesFillRowByRowFromTheFirstCorner) {
    struct Case { glm::vec2 a, b; float spacing; size_t room; size_t count; glm::vec2 last; };
    // Each axis gets one point at the first corner plus one for every whole spacing that fits: 5.3
    // m at 1.8 m holds two steps, so three points, the last at 3.6. The final case has far more
    // points than an integer can count, so the room has to limit the work itself and not just trim
    // a finished list.
    const Case cases[] = {
        {{0, 0}, {4, 2}, 2.f, 100, 6, {4, 2}},       // 3 columns × 2 rows, corners included
        {{4, 2}, {0, 0}, 2.f, 100, 6, {0, 0}},       // dragged the other way: mirrored
        {{0, 0}, {0.5f, 0.3f}, 2.f, 100, 1, {0, 0}}, // smaller than one spacing: one unit
        {{0, 0}, {5.3f, 0}, 1.8f, 100, 3, {3.6f, 0}},  // the part of a spacing left over stays empty
        {{0, 0}, {9, 9}, 1.f, 7, 7, {6, 0}},         // room for seven: the first seven of row one
        {{0, 0}, {1e30f, 1e30f}, 1.f, 12, 12, {11, 0}},  // a huge rectangle still stops at the room
    };
    for (const Case& c : cases) {
        const auto points = game::fillRectangle(c.a, c.b, c.spacing, c.room);
        // Has to stop the test on a mismatch, since back() on an empty list is undefined.
        ASSERT_EQ(points.size(), c.count) << c.a.x << "," << c.a.y << " → " << c.b.x << "," << c.b.y;
        EXPECT_NEAR(points.back().x, c.last.x, 1e-4f);
        EXPECT_NEAR(points.back().y, c.last.y, 1e-4f);
    }
    EXPECT_TRUE(game::fillRectangle({0, 0}, {1, 1}, 0.f, 10).empty());
    EXPECT_TRUE(game::fillRectangle({0, 0}, {1, 1}, 1.f, 0).empty());
}

TEST_F(SandboxFixture, ABlockStandsAtTheTroopsSpacingAndFacesTheOtherSide) {
    // Heavy units (agent radius 0.6) stand 2.4 m apart; blue faces −x, red faces +x.
    EXPECT_EQ(sandbox().placeBlock(Side::Blue, 1, {10, -3}, {17.3f, 3}), 4 * 3);
    // 3.3 m at 1.6 m holds two steps, so three units in one row. The drag runs towards −x, which
    // is why the x step checked below is negative.
    EXPECT_EQ(sandbox().placeBlock(Side::Red, 0, {-10, 0}, {-13.3f, 0}), 3);
    eng->runFrame();
    const auto blue = units("Knight"), red = units("Enemy");
    // The sizes are asserted before the lists are indexed. The checks below also count on objects
    // coming back in the order they were placed: with four blue units to a row, blue[1] is the
    // next column and blue[4] starts the second row.
    ASSERT_EQ(blue.size(), 12u);
    ASSERT_EQ(red.size(), 3u);
    EXPECT_NEAR(blue[1].x - blue[0].x, 2.4f, 1e-4f);
    EXPECT_NEAR(blue[4].z - blue[0].z, 2.4f, 1e-4f);
    EXPECT_NEAR(red[1].x - red[0].x, -1.6f, 1e-4f);
    for (const auto& u : blue) EXPECT_NEAR(u.w, 270.f, 0.01f);
    for (const auto& u : red) EXPECT_NEAR(u.w, 90.f, 0.01f);
    EXPECT_NEAR(blue[0].y, 0.f, 1e-3f) << "units stand on the ground";

    // A second block over the first leaves the taken spots alone.
    EXPECT_EQ(sandbox().placeBlock(Side::Blue, 1, {10, -3}, {17.3f, 5.4f}), 4);
    // Nothing lands off the ground.
    EXPECT_EQ(sandbox().placeBlock(Side::Red, 0, {150, 150}, {160, 160}), 0);
    // The second block is 8.4 m deep, which gives four rows of four, or 16 spots. Twelve were
    // taken, so four were added: 12 + 4 = 16.
    EXPECT_EQ(sandbox().count(Side::Blue), 16u);
}

TEST_F(SandboxFixture, ASideStopsAtFiveThousandAndSaysSo) {
    // 80 × 80 Sword spots would be 6,400.
    EXPECT_EQ(sandbox().placeBlock(Side::Red, 0, {-64, -64}, {64, 64}), 5000);
    EXPECT_EQ(sandbox().count(Side::Red), 5000u);
    EXPECT_NE(engine::Log::lines().back().text.find("Red is full: at most 5,000 units a side"), std::string::npos);
    // This spot lies outside the block, so the refusal comes from the cap and not from a unit in
    // the way. Blue then gets the very same spot, which shows that the ground there is usable.
    EXPECT_FALSE(sandbox().placeUnit(Side::Red, 0, {80, 80}, 90.f));
    EXPECT_TRUE(sandbox().placeUnit(Side::Blue, 0, {80, 80}, 270.f)) << "the cap is per side";
    // Blocks fill from their first corner, so this corner is sure to hold a unit although the
    // block was cut short.
    EXPECT_TRUE(sandbox().eraseAt({-64, -64}));
    EXPECT_TRUE(sandbox().placeUnit(Side::Red, 0, {-80, -80}, 90.f)) << "an erased unit makes room";
}

TEST_F(SandboxFixture, ASetUpSurvivesSaveAndLoad) {
    sandbox().placeBlock(Side::Blue, 1, {10, -3}, {15, 3});
    // An odd angle and fractional coordinates, so that a default yaw or positions rounded to whole
    // metres would show up after loading.
    sandbox().placeUnit(Side::Red, 0, {-12.25f, 4.5f}, 33.f);
    const SandboxSetup before = sandbox().currentSetup();
    sandbox().saveSetup();
    // The fixture starts with an emptied data folder, so the first save gets the number 1.
    const fs::path file = game::setupFolder() / "Set-up 1.json";
    ASSERT_TRUE(fs::exists(file)) << engine::Log::lines().back().text;

    SandboxSetup read;
    std::string error;
    // This reads the file into plain data without touching the scene; loadSetupFile further down
    // is what puts the units back on the ground.
    ASSERT_TRUE(game::readSetupFile(file, sandbox().kinds(), read, error)) << error;
    ASSERT_EQ(read.units.size(), before.units.size());
    for (size_t i = 0; i < read.units.size(); ++i) {
        EXPECT_EQ(read.units[i].troop, before.units[i].troop);
        EXPECT_EQ(read.units[i].side, before.units[i].side);
        // Within a centimetre and a tenth of a degree, which leaves the file free to store rounded
        // numbers.
        EXPECT_NEAR(read.units[i].position.x, before.units[i].position.x, 0.01f);
        EXPECT_NEAR(read.units[i].position.y, before.units[i].position.y, 0.01f);
        EXPECT_NEAR(read.units[i].yaw, before.units[i].yaw, 0.1f);
    }

    sandbox().clearAll();
    eng->runFrame();
    EXPECT_EQ(eng->countWithTag("Knight") + eng->countWithTag("Enemy"), 0u);
    ASSERT_TRUE(sandbox().loadSetupFile(file, error)) << error;
    eng->runFrame();
    EXPECT_EQ(sandbox().count(Side::Blue), before.count(Side::Blue));
    EXPECT_EQ(eng->countWithTag("Enemy"), 1u);
}

TEST(SandboxSetup, DamagedFilesAreRefusedNamingTheFault) {
    const std::vector<std::string> kinds = {"Sword", "Heavy"};
    struct Case { const char* text; const char* message; };
    // Each message is looked for as a part of the error, and it names the path to the fault, which
    // is empty for the root. 1e20 is a valid number refused by the range check, while 1e309 is
    // beyond what a double can hold and fails as JSON. The 500 m block at 1 m spacing would have
    // 501 × 501 = 251,001 units.
    const Case cases[] = {
        {"{\"units\": [", "set.json: not valid JSON"},
        {"[1, 2]", "set.json: : expected an object"},
        {"{\"units\": 3}", "set.json: units: expected a list"},
        {"{\"units\": [{\"side\": \"green\", \"troop\": \"Sword\", \"position\": [0, 0]}]}", "units[0].side: expected \"blue\" or \"red\""},
        {"{\"units\": [{\"side\": \"blue\", \"troop\": \"Dragon\", \"position\": [0, 0]}]}", "units[0].troop: no troop kind is called \"Dragon\""},
        {"{\"units\": [{\"side\": \"blue\", \"troop\": \"Sword\"}]}", "units[0].position: missing"},
        {"{\"units\": [{\"side\": \"blue\", \"troop\": \"Sword\", \"position\": [1e20, 0]}]}", "units[0].position: a position must lie within"},
        {"{\"units\": [{\"side\": \"blue\", \"troop\": \"Sword\", \"position\": [0, 0], \"yaw\": \"north\"}]}", "units[0].yaw: expected degrees"},
        {"{\"units\": [], \"colour\": 1}", "colour: unknown key"},
        {"{\"units\": [{\"side\": \"blue\", \"troop\": \"Sword\", \"position\": [1e309, 0]}]}", "set.json: not valid JSON"},
        {"{\"blocks\": [{\"side\": \"red\", \"troop\": \"Sword\", \"from\": [0, 0], \"to\": [500, 500], \"spacing\": 1}]}",
         "blocks[0]: more than 5000 units on the red side"},
        {"{\"blocks\": [{\"side\": \"red\", \"troop\": \"Sword\", \"from\": [0, 0], \"to\": [5, 5], \"spacing\": 0}]}",
         "blocks[0].spacing: expected 0.5 to 50 metres"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(game::parseSetup(c.text, "set.json", kinds, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\n  gave: " << error;
    }
    std::string error;
    const std::string longName(100000, 'x');
    // The result is ignored here; only the length of the message matters.
    game::parseSetup("{\"units\": [{\"side\": \"blue\", \"troop\": \"" + longName + "\", \"position\": [0, 0]}]}", "set.json",
                     kinds, error);
    EXPECT_LT(error.size(), 200u) << "a message quotes only the start of a long value";
}

TEST(SandboxSetup, OnlyPlainNamesNameAFile) {
    for (const char* good : {"Set-up 1", "my_battle", "A"}) EXPECT_TRUE(game::validSetupName(good)) << good;
    // These cover the empty name, a leading space or dot, path separators of both kinds, an
    // extension and a control character. The check after them sets the length: 41 characters are
    // too many.
    for (const char* bad : {"", " lead", "../prefs", "a/b", "c:\\x", ".hidden", "name.json", "x\n"})
        EXPECT_FALSE(game::validSetupName(bad)) << bad;
    EXPECT_FALSE(game::validSetupName(std::string(41, 'a')));
}

TEST_F(SandboxFixture, ThePointerPlacesADraggedBlockAndErasesARectangle) {
    sandbox().chooseRed();
    sandbox().useBlock();
    pointAt({-10, 0, 0});
    mouse(true);
    // 3.3 m by 1.7 m at 1.6 m spacing puts units at x −10, −11.6 and −13.2, in rows at z 0 and
    // 1.6.
    pointAt({-13.3f, 0, 1.7f});
    eng->runFrame();
    mouse(false);
    eng->runFrame();
    EXPECT_EQ(eng->countWithTag("Enemy"), 3u * 2u) << "a 3 × 2 block at 1.6 m";

    sandbox().useErase();
    pointAt({-9, 0, -1});
    mouse(true);
    // No frame runs before the release, so the move and the release are handled together and the
    // rectangle must still reach this point. It spans x −9 to −12 and z −1 to 3, which takes in
    // the columns at −10 and −11.6 and leaves the two units at −13.2.
    pointAt({-12, 0, 3});
    mouse(false);
    eng->runFrame();
    EXPECT_EQ(eng->countWithTag("Enemy"), 2u) << "the rectangle took the four units inside it";

    sandbox().chooseBlue();
    sandbox().usePlace();
    pointAt({12, 0, 0});
    mouse(true);
    // The pointer jumps 4 m in one move. The sweep adds a unit where the pointer arrives and does
    // not fill the gap.
    pointAt({16, 0, 0});
    eng->runFrame();
    mouse(false);
    eng->runFrame();
    EXPECT_EQ(eng->countWithTag("Knight"), 2u) << "a held press sweeps a line: the press and the point it moved to";
}

TEST_F(SandboxFixture, TheBattleNeedsBothSidesEndsWithTheLossesAndRestartsFromTheSameSetUp) {
    sandbox().placeBlock(Side::Blue, 1, {3, -2.4f}, {5.4f, 2.4f});
    sandbox().startBattle();
    EXPECT_FALSE(sandbox().battleStarted) << "no red units yet";
    sandbox().placeBlock(Side::Red, 0, {-3, -1.6f}, {-3, 1.6f});
    // Taken before the battle moves or kills anyone, for comparison after the restart.
    const SandboxSetup placed = sandbox().currentSetup();
    sandbox().startBattle();
    eng->runFrame();  // the battle begins in a freshly loaded scene
    ASSERT_TRUE(sandbox().battleStarted);
    sandbox().placeUnit(Side::Red, 0, {-20, 0}, 90.f);
    EXPECT_EQ(sandbox().count(Side::Red), 3u) << "nothing is placed once the battle runs";
    // The frame limit keeps a battle that never ends from hanging the test.
    for (int i = 0; i < 60 * 60 && !sandbox().battleEnded; ++i) eng->runFrame();
    ASSERT_TRUE(sandbox().battleEnded);
    // Tests only how the line begins; whatever follows the count of survivors is left open.
    EXPECT_EQ(sandbox().resultLine().rfind("Blue wins with 6 left", 0), 0u) << sandbox().resultLine();
    EXPECT_EQ(sandbox().lossesReport(), "Blue lost 0 of 6 (Heavy 0/6)\nRed lost 3 of 3 (Sword 3/3)\n");

    sandbox().restart();
    eng->runFrame();
    eng->runFrame();
    ASSERT_TRUE(Sandbox::instance);
    EXPECT_FALSE(sandbox().battleStarted);
    EXPECT_EQ(sandbox().currentSetup().units, placed.units);
}

TEST_F(SandboxFixture, WatchAgainPlaysTheSameBattleWhateverTheFrameTimesNow) {
    sandbox().placeBlock(Side::Blue, 0, {3, -4.8f}, {6.2f, 4.8f});
    sandbox().placeBlock(Side::Red, 1, {-3, -4.8f}, {-5.4f, 4.8f});
    // Each frame of the battle: units left per side and where they all stand.
    const auto course = [this](auto frameTime) {
        std::vector<std::string> frames;
        bool began = false;
        for (int i = 0; i < 60 * 120; ++i) {
            eng->runFrame(frameTime(i));
            // Stays true once set. Frames before the battle starts are not recorded, so both runs
            // are compared from their first battle frame, however long the start took.
            began = began || sandbox().battleStarted;
            if (!began) continue;
            std::string line = std::to_string(sandbox().count(Side::Blue)) + "/" + std::to_string(sandbox().count(Side::Red));
            for (const char* tag : {"Knight", "Enemy"})
                for (engine::Object* o : eng->findAllWithTag(tag)) {
                    const glm::vec3 p = o->transform().position();
                    char at[64];
                    std::snprintf(at, sizeof at, " %.5f,%.5f", double(p.x), double(p.z));
                    line += at;
                }
            frames.push_back(line);
            // pauseBattle is a toggle, called at the 40th and 55th recorded frame. Paused frames
            // are recorded too, and counting recorded frames puts the pause at the same place in
            // both runs.
            if (frames.size() == 40) sandbox().pauseBattle();  // paused for a while, then on
            if (frames.size() == 55) sandbox().pauseBattle();
            if (sandbox().battleEnded) break;
        }
        return frames;
    };
    sandbox().startBattle();
    // Frame lengths from 1/90 to 1/30 s in turn. The second run passes a constant 1/60 s, so equal
    // courses mean the replay does not step by the times it is given.
    const float uneven[] = {1 / 60.f, 1 / 45.f, 1 / 90.f, 1 / 30.f, 1 / 75.f};
    const auto fought = course([&](int i) { return uneven[i % 5]; });
    ASSERT_TRUE(sandbox().battleEnded);
    // Also makes sure the battle outlasted the pause, which ends at frame 55.
    ASSERT_GT(fought.size(), 100u);
    const std::string result = sandbox().resultLine();

    sandbox().watchAgain();
    const auto watched = course([](int) { return 1 / 60.f; });
    ASSERT_TRUE(sandbox().battleEnded);
    ASSERT_EQ(watched.size(), fought.size());
    // Stops at the first frame that differs, because every later one would probably differ as
    // well.
    for (size_t i = 0; i < fought.size(); ++i) ASSERT_EQ(watched[i], fought[i]) << "frame " << i;
    EXPECT_EQ(sandbox().resultLine(), result);
    EXPECT_FALSE(sandbox().watching);
}

}  // namespace
