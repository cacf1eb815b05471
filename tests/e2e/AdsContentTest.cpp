// The game's own level interface with the advertising service: the gem panel's video button
// and the victory's video offer pay through the advertising manager, as a player clicks them.

#include <gtest/gtest.h>

#include "app/Registration.h"
#include "engine/ads/Advertising.h"
#include "engine/ads/ScriptedAdProvider.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/prefs/PrefStore.h"
#include "meta/AdsManager.h"
#include "meta/Constants.h"
#include "meta/Vel_MenuManager.h"
#include "placement/CharacterPlacement.h"
#include "tests/support/UiClick.h"

namespace {
// Plays a level scene with a scripted provider standing in for real advertisements, and checks
// what a clicked video button adds to the coins or diamonds. SetUp() installs the store and
// provider before the scene loads. A test then notes the balance, clicks, lets game time run and
// compares.
struct LevelWithAds : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;
    // Borrowed: Advertising owns the provider, so this is usable only while that provider stays
    // installed.
    engine::ScriptedAdProvider* ads = nullptr;

    void SetUp() override {
        engine::Log::setEcho(false);
        engine::Log::clear();
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
        // An in-memory store starts empty for each test and leaves no file.
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
        // A static outlives the engine, so it is reset here or an earlier test's value would carry
        // over.
        game::Constants::TimeLast_Ads = 0.f;
        eng = std::make_unique<engine::Engine>();
        app::registerAllTypes();
        auto p = std::make_unique<engine::ScriptedAdProvider>();
        // Taken before the move, which leaves `p` null.
        ads = p.get();
        engine::Advertising::get().setProvider(std::move(p));
        ASSERT_TRUE(eng->loadSceneNow("Green Valley"));
        game::AdsManager::ensureInScene();
        eng->runSeconds(1.5f);
        ASSERT_TRUE(game::AdsManager::exists());
    }
    void click(const std::string& path) {
        engine::Object* o = eng->find(path);
        ASSERT_NE(o, nullptr) << path;
        testsupport::pressAndRelease(*eng, *o);
        eng->runFrame();
    }
};
}  // namespace

TEST_F(LevelWithAds, TheGemPanelsVideoButtonPays150CoinsAfterTheVideo) {
    game::CharacterPlacement& p = *game::CharacterPlacement::instance;
    const int coins = p.coins;
    click("Level UI/Canvas/Placement Buttons/More Coins");
    eng->runSeconds(0.5f);
    click("Level UI/Canvas/Panels/Gem Panel/Window/Watch Video");
    // Comparing the whole list proves that one advertisement was shown, not just that a rewarded
    // video was among them.
    ASSERT_EQ(ads->shown(), std::vector<std::string>{"rewardedVideo"});
    eng->runSeconds(1.f);
    EXPECT_EQ(p.coins, coins + 150);
    EXPECT_TRUE(engine::Log::contains("The ad was successfully shown."));
}

TEST_F(LevelWithAds, TheVictorysVideoOfferPaysItsBonusOnce) {
    engine::prefs().setInt("level", 4);
    game::Vel_MenuManager::instance->Victory();
    eng->runSeconds(0.5f);
    // Read after Victory(), so anything the victory itself paid is not mistaken for the video's
    // bonus.
    const int diamonds = engine::prefs().getInt("diamond");
    click("Level UI/Canvas/Panels/Victory/Window/imgChoe_MoreDiamond");
    EXPECT_FALSE(eng->find("Level UI/Canvas/Panels/Victory/Window/imgChoe_MoreDiamond")) << "offered once";
    eng->runSeconds(2.f);
    EXPECT_EQ(engine::prefs().getInt("diamond"), diamonds + 11);
}
