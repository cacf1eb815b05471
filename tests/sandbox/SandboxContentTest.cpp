// The sandbox of the real content: the menu's start screen opens it, and the shipped set-ups
// load whole onto its ground.

#include <gtest/gtest.h>

#include "app/Registration.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/prefs/PrefStore.h"
#include "sandbox/Sandbox.h"
#include "tests/support/UiClick.h"

using game::Sandbox;
using game::Side;

namespace {

// Runs the shipped content in an engine whose preferences live in memory, so no player's store is
// touched. Each test loads a scene, runs frames so that it comes up, and then works on the sandbox
// through the static Sandbox::instance. Content folder and preferences are global, so they are set
// before the engine is built.
struct RealSandbox : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;
    RealSandbox() {
        engine::Log::setEcho(false);
        engine::Log::clear();
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
        eng = std::make_unique<engine::Engine>();
        app::registerAllTypes();
        Sandbox::resetForNewRun();
    }
};

TEST_F(RealSandbox, TheMenusStartScreenOpensIt) {
    ASSERT_TRUE(eng->loadSceneNow("Menu"));
    eng->runFrames(3);
    engine::Object* button = eng->find("Canvas/Start Screen/Buttons/Sandbox");
    ASSERT_TRUE(button);
    // The helper runs the frame of the press but only queues the release, so the frames after it
    // complete the click.
    testsupport::pressAndRelease(*eng, *button);
    eng->runFrames(3);
    EXPECT_EQ(eng->activeSceneName(), "Sandbox");
    ASSERT_TRUE(Sandbox::instance);
    EXPECT_GE(Sandbox::instance->troops.size(), 5u) << "every troop kind of both armies";
}

TEST_F(RealSandbox, TheShippedSetUpsLoadWhole) {
    ASSERT_TRUE(eng->loadSceneNow("Sandbox"));
    eng->runFrame();
    struct Case { const char* file; size_t blue, red; };
    // Nothing is cleared between the cases, so the second passes only if loading replaces the
    // 1,000 red units with 200.
    for (const Case& c : {Case{"Even thousand", 1000, 1000}, Case{"Archers on the hill", 2000, 200}}) {
        std::string error;
        ASSERT_TRUE(Sandbox::instance->loadSetupFile(engine::contentDir() / "sandbox" / (std::string(c.file) + ".json"), error))
            << error;
        EXPECT_EQ(Sandbox::instance->count(Side::Blue), c.blue) << c.file;
        EXPECT_EQ(Sandbox::instance->count(Side::Red), c.red) << c.file;
        for (const auto& line : engine::Log::lines()) EXPECT_EQ(line.text.find("were left out"), std::string::npos) << line.text;
        eng->runFrame();
    }
}

}  // namespace
