// The real "Castle Defence" scene end to end, headless: the menu's start screen leads to it;
// with its towers as placed the castle holds all three waves; with the towers taken out by a
// content override it falls. The result panel's buttons then play again or go to the menu.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/Registration.h"
#include "castle/DefenceResult.h"
#include "castle/Enemy.h"
#include "castle/Tower.h"
#include "castle/WaveSpawn.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/prefs/PrefStore.h"
#include "tests/support/UiClick.h"

namespace fs = std::filesystem;

namespace {

// Runs the shipped scene in a fresh engine and judges it by the outcome of its DefenceResult, the
// log and the texts of the result panel. A test picks a content directory and hands it to start(),
// or prepares one with withoutTowers(), then steps frames until the outcome is no longer Playing.
// The content directory has to be chosen before the engine is built, and the engine has to be gone
// before a temporary directory is deleted. The panel's buttons are called as methods, and a few
// frames later the active scene is read again.
struct CastleDefenceScene : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;
    fs::path overrideDir;

    CastleDefenceScene() {
        engine::Log::setEcho(false);
        engine::Log::clear();
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
    }
    // The engine goes first, while the content directory it was started on still exists.
    // overrideDir stays empty unless withoutTowers() ran. remove_all deletes symbolic links
    // themselves and does not follow them, so the real content they point to survives.
    ~CastleDefenceScene() override {
        eng.reset();
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
        if (!overrideDir.empty()) fs::remove_all(overrideDir);
    }

    void start(const fs::path& content) {
        engine::setContentDir(content);
        eng = std::make_unique<engine::Engine>();
        app::registerAllTypes();
        ASSERT_TRUE(eng->loadSceneNow("Castle Defence")) << engine::Log::lines().back().text;
    }

    /// The game's content with the scene's towers taken out: the real content throughout, but for
    /// a "Castle Defence" without the tower instances.
    fs::path withoutTowers() {
        const fs::path real = SKIRMISH_CONTENT_DIR;
        // The process id keeps test processes that run side by side out of each other's directory;
        // a leftover under the same name is cleared before the tree is built.
        overrideDir = fs::temp_directory_path() / ("skirmish-castle-" + std::to_string(::getpid()));
        fs::remove_all(overrideDir);
        fs::create_directories(overrideDir / "scenes");
        // Everything at the top level is linked except "scenes", which must be a real directory:
        // through a link, the changed scene below would be written into the real content.
        for (const auto& entry : fs::directory_iterator(real))
            if (entry.path().filename() != "scenes") fs::create_symlink(entry.path(), overrideDir / entry.path().filename());
        // The scene that is rewritten gets no link here, because opening a link for writing would
        // overwrite the file it points to.
        for (const auto& entry : fs::directory_iterator(real / "scenes"))
            if (entry.path().filename() != "Castle Defence.json")
                fs::create_symlink(entry.path(), overrideDir / "scenes" / entry.path().filename());
        std::ifstream in(real / "scenes" / "Castle Defence.json");
        nlohmann::json scene = nlohmann::json::parse(in);
        auto& objects = scene["objects"];
        const size_t before = objects.size();
        // An object without a "template" key reads as an empty string and is kept.
        objects.erase(std::remove_if(objects.begin(), objects.end(),
                                     [](const nlohmann::json& o) {
                                         const std::string t = o.value("template", "");
                                         return t == "Arrow Tower" || t == "Catcher Tower";
                                     }),
                      objects.end());
        // If the scene named its towers differently, nothing would be erased and the castle would
        // still be defended; the count catches that here.
        EXPECT_EQ(before - objects.size(), 4u) << "three shooters and a catcher";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before anyone loads it.
        std::ofstream(overrideDir / "scenes" / "Castle Defence.json") << scene.dump();
        return overrideDir;
    }

    // Looked up afresh on each call, since a retry starts the scene over and a kept reference
    // would belong to the old one. It needs a loaded scene that has a DefenceResult.
    game::DefenceResult& result() { return *eng->findObjectOfType<game::DefenceResult>(); }

    /// Runs until the scene gives its result, at most `limit` seconds of game time.
    void playToTheEnd(float limit = 200.f) {
        // At 60 frames a second the default limit is 200 * 60 = 12000 frames. Reaching it is not
        // reported here: the outcome is then still Playing, so callers must assert the outcome
        // they expect.
        for (int i = 0; i < int(limit * 60) && result().outcome() == game::DefenceResult::Outcome::Playing; ++i)
            eng->runFrame();
    }
    // Compares whole lines, so a longer message that merely contains the text does not count.
    bool logged(const std::string& text) {
        for (const auto& l : engine::Log::lines())
            if (l.text == text) return true;
        return false;
    }
};

TEST_F(CastleDefenceScene, TheMenusStartScreenHasAButtonThatOpensIt) {
    engine::setContentDir(SKIRMISH_CONTENT_DIR);
    eng = std::make_unique<engine::Engine>();
    app::registerAllTypes();
    ASSERT_TRUE(eng->loadSceneNow("Menu"));
    eng->runFrames(3);
    engine::Object* button = eng->find("Canvas/Start Screen/Buttons/Castle Defence");
    ASSERT_TRUE(button);
    testsupport::pressAndRelease(*eng, *button);
    eng->runFrames(3);
    EXPECT_EQ(eng->activeSceneName(), "Castle Defence");
}

TEST_F(CastleDefenceScene, WithItsTowersAsPlacedTheCastleHoldsThreeGrowingWaves) {
    start(SKIRMISH_CONTENT_DIR);
    eng->runFrame();
    EXPECT_EQ(eng->findObjectsOfType<game::Tower>().size(), 4u);
    std::vector<int> sizes;
    // The sizes are compared in the order the engine returns the spawners, so the growing order of
    // the waves rests on that order too.
    for (game::WaveSpawn* w : eng->findObjectsOfType<game::WaveSpawn>()) sizes.push_back(w->WaveSize);
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_LT(sizes[0], sizes[1]);
    EXPECT_LT(sizes[1], sizes[2]);
    // The same path is found once there is a result, so this shows that the panel does not appear
    // early.
    EXPECT_FALSE(eng->find("Canvas/Result Panel"));

    playToTheEnd();
    ASSERT_EQ(result().outcome(), game::DefenceResult::Outcome::Held);
    EXPECT_TRUE(logged("Castle held"));
    // Each wave must have sent out its full size, so a result given before the last creep was
    // spawned would fail.
    for (game::WaveSpawn* w : eng->findObjectsOfType<game::WaveSpawn>()) EXPECT_EQ(w->spawned(), w->WaveSize);
    EXPECT_EQ(eng->find("Canvas/Result Panel/Card/Result")->get<engine::Text>()->text, "Castle held");
    EXPECT_EQ(eng->find("Canvas/Result Panel/Card/Hint")->get<engine::Text>()->text, result().heldMessage);
    EXPECT_TRUE(eng->find("Castle/Keep"));
    EXPECT_EQ(engine::Log::errorCount(), 0);

    // The frames after the call let the scene change take place; result() then finds the new
    // scene's object, back at Playing, with no enemy carried over.
    result().btnRetry();  // the Retry button: the scene starts over
    eng->runFrames(2);
    EXPECT_EQ(eng->activeSceneName(), "Castle Defence");
    EXPECT_EQ(result().outcome(), game::DefenceResult::Outcome::Playing);
    EXPECT_EQ(eng->findObjectsOfType<game::Enemy>().size(), 0u);
}

TEST_F(CastleDefenceScene, WithoutItsTowersTheCastleFalls) {
    start(withoutTowers());
    playToTheEnd();
    ASSERT_EQ(result().outcome(), game::DefenceResult::Outcome::Lost);
    EXPECT_TRUE(logged("Castle lost"));
    // Both parts must be gone by the time the loss is declared, whereas the Keep is still found
    // when the castle holds.
    EXPECT_FALSE(eng->find("Castle/Gate"));
    EXPECT_FALSE(eng->find("Castle/Keep"));
    EXPECT_EQ(eng->find("Canvas/Result Panel/Card/Result")->get<engine::Text>()->text, "Castle lost");
    EXPECT_EQ(eng->find("Canvas/Result Panel/Card/Hint")->get<engine::Text>()->text, result().lostMessage);
    EXPECT_EQ(engine::Log::errorCount(), 0);

    result().btnMenu();  // the Menu button
    eng->runFrames(2);
    EXPECT_EQ(eng->activeSceneName(), "Menu");
}

}  // namespace
