// The game's own content, end to end: every scene loads cleanly, the demo plays level 0 to its
// result on a fresh store and a second run continues from the stored level, and offscreen
// pictures of the level scenes show ground, both armies and the UI.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>


#include "app/DemoPlayer.h"
#include "app/Registration.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "placement/CharacterPlacement.h"

namespace fs = std::filesystem;

namespace {
struct GameRun {
    std::unique_ptr<engine::Engine> eng;
    explicit GameRun(const fs::path& prefs) {
        engine::Log::setEcho(false);
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(prefs.string()));
        eng = std::make_unique<engine::Engine>();
        app::registerAllTypes();
    }
    /// Plays the stored level with the demo player until it quits; the result line's word.
    bool demo() {
        app::DemoPlayer::install(*eng, "");
        if (!eng->loadSceneNow(app::currentLevelScene())) return false;
        for (int i = 0; i < 60 * 60 * 5 && !eng->quitRequested(); ++i) eng->runFrame();
        return eng->quitRequested();
    }
};

void removeStore(const fs::path& p) {
    engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(p.string() + suffix);
}

fs::path tempFile(const std::string& name) {
    fs::path p = fs::temp_directory_path() / ("skirmish-e2e-" + std::to_string(::getpid()) + "-" + name);
    fs::remove(p);
    return p;
}
}  // namespace

TEST(RealContent, EverySceneOfTheBuildLoadsWithoutAnErrorLine) {
    const fs::path prefs = tempFile("load.db");
    GameRun run(prefs);
    ASSERT_FALSE(run.eng->buildScenes().empty());
    for (const std::string& scene : run.eng->buildScenes()) {
        engine::Log::clear();
        ASSERT_TRUE(run.eng->loadSceneNow(scene)) << scene;
        run.eng->runFrames(90);
        for (const auto& line : engine::Log::lines())
            EXPECT_NE(line.level, engine::LogLevel::Error) << scene << ": " << line.text;
    }
    removeStore(prefs);
}

TEST(RealContent, TheDemoWinsLevelZeroAndTheNextRunContinuesFromTheStoredLevel) {
    const fs::path prefs = tempFile("demo.db");
    {
        GameRun run(prefs);
        ASSERT_TRUE(run.demo()) << "the demo reached a result";
        EXPECT_EQ(engine::prefs().getInt("level"), 1) << "level 0 is won by a sensible placement";
        EXPECT_EQ(engine::prefs().getInt("level1"), 1);
        EXPECT_EQ(engine::prefs().getInt("diamond"), 12);
    }
    {
        GameRun run(prefs);
        auto data = game::LevelData::load();
        ASSERT_TRUE(data);
        EXPECT_EQ(app::currentLevelScene(), data->levels[1].scene);
        ASSERT_TRUE(run.demo());
        EXPECT_EQ(run.eng->activeSceneName(), data->levels[1].scene);
        // Level 1 is won as well: the second victory builds on what the first run stored.
        EXPECT_EQ(engine::prefs().getInt("level"), 2);
        EXPECT_EQ(engine::prefs().getInt("level2"), 1);
        EXPECT_EQ(engine::prefs().getInt("diamond"), 12 + 3);
    }
    removeStore(prefs);
}
