// The advertising manager in a level: the interstitial throttle, rewarded videos and their
// rewards, the manager that outlives loads, rewards whose receiver went away, and the
// advertising steps of the results panels and the wallet.

#include "LevelFixture.h"
#include "engine/ads/Advertising.h"
#include "engine/ads/ScriptedAdProvider.h"
#include "engine/ads/TestAdProvider.h"
#include "meta/AdsManager.h"
#include "meta/Constants.h"

using engine::ScriptedAdProvider;
using engine::ShowResult;
using game::AdsManager;
using game::Constants;
using game::Vel_Diamond;
using game::Vel_MenuManager;

// Installs a provider whose results are set by the test and puts an advertising manager into the
// loaded level. `ads` does not own the provider: Advertising does, so the pointer is meaningful
// only while that provider is the installed one.
struct Ads : LevelFixture {
    ScriptedAdProvider* ads = nullptr;

    // The scripted provider is in place before the level loads, and the manager is added after the
    // load because it has to join a loaded scene. The frame lets it start before `instance` is
    // checked.
    void SetUp() override {
        Constants::TimeLast_Ads = 0.f;  // the throttle lives as long as the process
        script(std::make_unique<ScriptedAdProvider>());
        load();
        AdsManager::ensureInScene();
        frames(1);
        ASSERT_TRUE(AdsManager::exists());
    }
    // The raw pointer is taken before the move, since `p` is null afterwards. Changing providers
    // through here keeps `ads` and the counters below in step with what Advertising uses.
    void script(std::unique_ptr<ScriptedAdProvider> p) {
        ads = p.get();
        engine::Advertising::get().setProvider(std::move(p));
    }
    void script(std::vector<ShowResult> results) { script(std::make_unique<ScriptedAdProvider>(std::move(results))); }
    Vel_MenuManager& menu() { return *Vel_MenuManager::instance; }
    AdsManager& manager() { return *AdsManager::instance; }
    // Counts the recorded shows whose placement name matches, so interstitials and rewarded videos
    // are told apart in one list. Replacing the provider starts the count again from the new one's
    // list.
    int shows(std::string_view placement) const {
        return int(std::count(ads->shown().begin(), ads->shown().end(), placement));
    }
    int interstitials() const { return shows(engine::Advertising::defaultPlacement); }
    int videos() const { return shows(engine::Advertising::rewardedVideo); }
    /// Runs frames until the game clock reads `t`.
    void until(float t) {
        while (engine::time().gameTime() + 1e-4f < t) eng->runFrame();
    }
    // The path must lead to an existing object that carries a Text, as neither lookup is checked
    // for null.
    engine::Text& text(const char* path) { return *eng->find(path)->get<engine::Text>(); }
};

// ---- interstitials ----------------------------------------------------------------------------

enum class Act { Defeat, Victory, Retry, GoMenu, Pause, Resume };
// `at` is a reading of the game clock and not a delay after the previous step. It is the earliest
// moment for the act: the defeat listed at 40 s after a resume at 40 s really happens near 42.5 s,
// because 2.5 s follow each act.
struct Step { float at; Act act; };
// `lastAttempt` is the game time expected in the throttle afterwards; 0 means that no attempt
// passed and the reset value stayed.
struct ThrottleCase { const char* name; std::vector<Step> steps; int attempts; float lastAttempt; };

struct Throttle : Ads, ::testing::WithParamInterface<ThrottleCase> {};

TEST_P(Throttle, InterstitialAttempts) {
    for (const Step& s : GetParam().steps) {
        until(s.at);
        // A retry or a return to the menu replaces the scene, so the instance is looked up and
        // checked again for each step before menu() dereferences it.
        ASSERT_TRUE(Vel_MenuManager::instance);
        switch (s.act) {
            case Act::Defeat: menu().Gameover(); break;
            case Act::Victory: menu().Victory(); break;
            case Act::Retry: menu().btnResetGame(); break;
            case Act::GoMenu: menu().btnGo_Menu(); break;
            case Act::Pause: menu().btnPause(); frames(600); break;  // ten seconds of frames, no game time
            case Act::Resume: menu().btnResumeGame(); break;
        }
        // Long enough for both delayed attempts, 0.1 s after a defeat and 2 s after a victory, to
        // happen before the next step or the final counts.
        seconds(2.5f);
    }
    EXPECT_EQ(interstitials(), GetParam().attempts);
    // The tolerance of 0.05 s is three frames at 60 per second, room for a delay that ends on a
    // frame boundary.
    EXPECT_NEAR(Constants::TimeLast_Ads, GetParam().lastAttempt, 0.05f);
}

// The throttle measures from the last attempt that passed. After a victory at 60 s that is 62 s:
// at 70 s just 8 s have gone by, at 115 s it is 53 s, which is over the 50 s needed. A retry or a
// return to the menu attempts at once, hence 115 and not a later time.
INSTANTIATE_TEST_SUITE_P(
    Ads, Throttle,
    ::testing::Values(
        // A defeat 30 s after launch: the attempt 0.1 s later is under 50 s and changes nothing.
        ThrottleCase{"DefeatAt30s", {{30.f, Act::Defeat}}, 0, 0.f},
        ThrottleCase{"DefeatAt50s", {{50.f, Act::Defeat}}, 1, 50.1f},
        // A victory at 60 s attempts at 62 s; retry or menu at 70 s make no attempt, at 115 s they do.
        ThrottleCase{"VictoryAt60RetryAt70", {{60.f, Act::Victory}, {70.f, Act::Retry}}, 1, 62.f},
        ThrottleCase{"VictoryAt60MenuAt70", {{60.f, Act::Victory}, {70.f, Act::GoMenu}}, 1, 62.f},
        ThrottleCase{"VictoryAt60RetryAt115", {{60.f, Act::Victory}, {115.f, Act::Retry}}, 2, 115.f},
        ThrottleCase{"VictoryAt60MenuAt115", {{60.f, Act::Victory}, {115.f, Act::GoMenu}}, 2, 115.f},
        // Paused at 40 s for over ten seconds of frames: the game clock stood, so a defeat right
        // after resuming is still under 50 s.
        ThrottleCase{"APauseDoesNotAdvanceTheClock", {{40.f, Act::Pause}, {40.f, Act::Resume}, {40.f, Act::Defeat}}, 0, 0.f},
        ThrottleCase{"AfterThePauseTheClockRunsOn", {{40.f, Act::Pause}, {40.f, Act::Resume}, {50.f, Act::Defeat}}, 1, 50.1f}),
    [](const ::testing::TestParamInfo<ThrottleCase>& info) { return std::string(info.param.name); });

// ---- rewarded videos --------------------------------------------------------------------------

enum class Ask { GemPanelVideo, DiamondVideo, VictoryVideo, Direct };
// One request and what must come of it. The defaults describe a request that pays nothing and
// plays nothing, so a case names just what differs.
struct RewardCase {
    const char* name;
    Ask         ask;
    std::optional<ShowResult> result;  ///< none: nothing is ready
    int         storedChoice = 0;      ///< stored before a direct request; 0: none stored
    int         levelIndex = 0;        ///< won first for the victory video
    // Coins and diamonds are changes against the values read right before the request; `sounds` is
    // how often "hit_blue" has played by then.
    int         coins = 0, diamonds = 0, sounds = 0;
    // Text that must be in the log at `level` one frame after the request, before the reward is
    // due.
    const char* line = "";
    engine::LogLevel level = engine::LogLevel::Info;
};

struct Reward : Ads, ::testing::WithParamInterface<RewardCase> {};

// Runs one request through its stages: the video is shown at once, the result is logged a frame
// later, the reward comes 0.9 s after that, and nothing more follows.
TEST_P(Reward, PaysWhatTheChoiceSays0_9sAfterAFinishedVideo) {
    const RewardCase& c = GetParam();
    // Replaces the provider from SetUp. A case without a result gets one that is not ready, so no
    // show is recorded and videos() stays 0.
    if (c.result) script(std::vector<ShowResult>{*c.result});
    else script(std::make_unique<ScriptedAdProvider>(ScriptedAdProvider::Mode::Never));
    if (c.ask == Ask::VictoryVideo) {
        // The level index must be stored before the victory, because the victory works out its
        // video bonus from it: 9 diamonds at index 0, 11 at index 4.
        engine::prefs().setInt("level", c.levelIndex);
        menu().Victory();  // its interstitial, 2 s later, is under 50 s and throttled
    }
    // A choice left in the store would decide what a direct request pays. With the key absent the
    // payment is 150 coins, which one case relies on.
    engine::prefs().deleteKey("ChooseReward");
    if (c.storedChoice) engine::prefs().setInt("ChooseReward", c.storedChoice);
    // Read after the victory on purpose: the victory stores its own diamond bonus, which would
    // otherwise be counted as part of the video's reward.
    const int coins = placement().coins, diamonds = engine::prefs().getInt("diamond");
    switch (c.ask) {
        case Ask::GemPanelVideo: menu().btnVideoReward(); break;
        case Ask::DiamondVideo: Vel_Diamond::instance->btn_AddDiamon_Reward(); break;
        case Ask::VictoryVideo: Vel_Diamond::instance->btn_AddDiamon_Reward_Victory(); break;
        case Ask::Direct: manager().ShowRewardVideo(); break;
    }
    EXPECT_EQ(videos(), c.result ? 1 : 0);
    if (c.ask == Ask::VictoryVideo) {
        EXPECT_FALSE(eng->find("imgChoe_MoreDiamond")) << "the offer is taken once, ready or not";
    }
    frames(1);  // the result arrives on the main loop
    EXPECT_TRUE(engine::Log::contains(c.line, c.level)) << c.line;
    // Together with the next wait this brackets the delay: 0.85 s is still short of 0.9 s, and
    // 0.85 + 0.1 = 0.95 s is past it.
    seconds(0.85f);
    EXPECT_EQ(placement().coins, coins) << "nothing before 0.9 s";
    EXPECT_EQ(effects("hit_blue"), 0);
    seconds(0.1f);
    EXPECT_EQ(placement().coins - coins, c.coins);
    EXPECT_EQ(engine::prefs().getInt("diamond") - diamonds, c.diamonds);
    EXPECT_EQ(effects("hit_blue"), c.sounds);
    // The label has to agree with the store, so a credit that reached just one of the two is
    // caught.
    if (c.diamonds) {
        EXPECT_EQ(text("Canvas/Top/Diamonds").text, ": " + std::to_string(engine::prefs().getInt("diamond")));
    }
    seconds(2.f);
    EXPECT_EQ(placement().coins - coins, c.coins) << "paid once";
    EXPECT_EQ(engine::prefs().getInt("diamond") - diamonds, c.diamonds) << "paid once";
}

// The unknown choice 7 still expects one sound: a finished video reaches the payment step even if
// that step finds nothing to pay. Skipped, failed and unready videos do not get that far and stay
// silent.
INSTANTIATE_TEST_SUITE_P(
    Ads, Reward,
    ::testing::Values(
        RewardCase{"CoinVideoDuringPlacement", Ask::GemPanelVideo, ShowResult::Finished, 0, 0, 150, 0, 1, "The ad was successfully shown."},
        RewardCase{"DiamondVideo", Ask::DiamondVideo, ShowResult::Finished, 0, 0, 0, 10, 1, "The ad was successfully shown."},
        RewardCase{"VictoryVideoAtLevelIndex4", Ask::VictoryVideo, ShowResult::Finished, 0, 4, 0, 11, 1, "The ad was successfully shown."},
        RewardCase{"NoStoredChoicePays150Coins", Ask::Direct, ShowResult::Finished, 0, 0, 150, 0, 1, "The ad was successfully shown."},
        RewardCase{"AnUnknownChoicePaysNothingButSounds", Ask::Direct, ShowResult::Finished, 7, 0, 0, 0, 1, "The ad was successfully shown."},
        RewardCase{"SkippedPaysNothing", Ask::GemPanelVideo, ShowResult::Skipped, 0, 0, 0, 0, 0,
                   "The ad was skipped before reaching the end."},
        RewardCase{"FailedPaysNothing", Ask::DiamondVideo, ShowResult::Failed, 0, 0, 0, 0, 0, "The ad failed to be shown.",
                   engine::LogLevel::Error},
        RewardCase{"NotReadyOnlyLogs", Ask::VictoryVideo, std::nullopt, 0, 2, 0, 0, 0, "Reward Video isn't Ready"}),
    [](const ::testing::TestParamInfo<RewardCase>& info) { return std::string(info.param.name); });

// ---- the manager that outlives loads ----------------------------------------------------------

TEST_F(Ads, AReloadedFirstSceneKeepsTheFirstManager) {
    // Kept as a raw address to be compared after the load: the same address shows that the object
    // survived and was not replaced by the menu's own manager.
    AdsManager* first = AdsManager::instance.get();
    menu().btnGo_Menu();  // the menu scene holds a manager of its own
    frames(2);
    ASSERT_EQ(eng->activeSceneName(), "Menu");
    EXPECT_EQ(AdsManager::instance.get(), first);
    EXPECT_EQ(eng->findObjectsOfType<AdsManager>().size(), 1u) << "the menu's copy removed itself";

    // Starting in the menu: its manager is the one that stays, through levels and reloads.
    ASSERT_TRUE(eng->loadSceneNow("Field"));
    // The surviving manager has to be destroyed by hand, because loading a scene does not remove
    // it. The frame after it lets the removal finish before the menu brings its own manager.
    engine::destroy(first->object());
    frames(1);
    ASSERT_TRUE(eng->loadSceneNow("Menu"));
    frames(1);
    AdsManager* menus = AdsManager::instance.get();
    ASSERT_NE(menus, nullptr);
    // Going to a level and back brings a second copy of the menu scene's manager, which must give
    // way to the one already running.
    ASSERT_TRUE(eng->loadSceneNow("Field"));
    frames(1);
    ASSERT_TRUE(eng->loadSceneNow("Menu"));
    frames(1);
    EXPECT_EQ(AdsManager::instance.get(), menus);
    EXPECT_EQ(eng->findObjectsOfType<AdsManager>().size(), 1u);
    AdsManager::ensureInScene();
    EXPECT_EQ(eng->findObjectsOfType<AdsManager>().size(), 1u) << "the app adds none when one runs";
}

TEST_F(Ads, OfTwoManagersInOneFirstSceneTheSecondToStartGoes) {
    ASSERT_TRUE(eng->loadSceneNow("Field"));
    // Without this the manager from SetUp would outlive the load below, and neither of the two new
    // ones would be the first.
    engine::destroy(AdsManager::instance->object());
    frames(1);
    ASSERT_TRUE(eng->loadSceneNow("Field"));
    // The one created first also starts first and keeps the place; the other removes itself, and
    // the two frames leave time for that.
    eng->createObject("Ads A").add<AdsManager>();
    eng->createObject("Ads B").add<AdsManager>();
    frames(2);
    EXPECT_EQ(AdsManager::instance->object().name(), "Ads A");
    EXPECT_EQ(eng->findObjectsOfType<AdsManager>().size(), 1u);
}

// ---- rewards whose receiver went away ---------------------------------------------------------

TEST_F(Ads, CoinsForALevelThatWasLeftAreDropped) {
    menu().btnVideoReward();
    frames(1);  // finished; the reward waits 0.9 s
    menu().btnResetGame();  // the same level again, a new coin budget
    frames(1);
    ASSERT_NE(Vel_MenuManager::instance, nullptr);
    // Taken after the reload, since the new level begins with its own budget. The 1.5 s that
    // follow carry the clock past the 0.9 s at which the old reward falls due.
    const int coins = placement().coins;
    seconds(1.5f);
    EXPECT_EQ(placement().coins, coins) << "the reloaded level is not paid for the one that was left";
    EXPECT_TRUE(engine::Log::contains("150 coins dropped, their level was left"));
    EXPECT_EQ(engine::Log::errorCount(), 0);
}

// Unlike coins, diamonds belong to the store and not to a level, so they are paid even with no
// wallet in the scene. The exact difference of 10 also rules out a second payment in the 3 s of
// waiting.
TEST_F(Ads, DiamondsWhoseWalletWasLeftReachTheStoreOnce) {
    const int before = engine::prefs().getInt("diamond");
    Vel_Diamond::instance->btn_AddDiamon_Reward();
    frames(1);
    menu().btnGo_Menu();  // the menu has no wallet
    frames(1);
    ASSERT_FALSE(Vel_Diamond::instance);
    seconds(3.f);
    EXPECT_EQ(engine::prefs().getInt("diamond"), before + 10);
    EXPECT_EQ(engine::Log::errorCount(), 0);
}

// Here the reward falls due when the reloaded level has a wallet again. Both the store and the new
// label must show the 10 diamonds, so the credit went through the wallet that exists at payment
// time.
TEST_F(Ads, DiamondsEarnedBeforeALoadGoToTheNewWallet) {
    const int before = engine::prefs().getInt("diamond");
    Vel_Diamond::instance->btn_AddDiamon_Reward();
    frames(1);
    menu().btnResetGame();
    frames(1);
    seconds(1.f);
    EXPECT_EQ(engine::prefs().getInt("diamond"), before + 10);
    EXPECT_EQ(text("Canvas/Top/Diamonds").text, ": " + std::to_string(before + 10));
}

// ---- the advertising steps of the results panels ----------------------------------------------

TEST_F(Ads, AVictoryLabelsItsVideoBonusAndAttemptsAnInterstitial2sLater) {
    Constants::TimeLast_Ads = -Constants::TimeToShowAds;  // out of the throttle's way
    menu().Victory();
    EXPECT_EQ(text("Canvas/Panels/Victory/Video Bonus").text, "+ 9");
    EXPECT_EQ(manager().diamondReward_Victory, 9);
    // 1.9 s is short of the 2 s delay and 1.9 + 0.2 = 2.1 s is past it.
    seconds(1.9f);
    EXPECT_EQ(interstitials(), 0);
    seconds(0.2f);
    EXPECT_EQ(interstitials(), 1);
}

TEST_F(Ads, ADefeatAttemptsAnInterstitial0_1sLater) {
    // With the last attempt set one full interval before zero, the interval has already passed
    // when the game clock reads 0, so an attempt early in the level is not held back.
    Constants::TimeLast_Ads = -Constants::TimeToShowAds;
    menu().Gameover();
    EXPECT_EQ(interstitials(), 0);
    seconds(0.15f);
    EXPECT_EQ(interstitials(), 1);
}

// The next level opens about 0.5 s after the button, before the 2 s of the victory's delay are
// over. The pending attempt ends with its level, and 3 s is long enough for it to have shown up
// otherwise.
TEST_F(Ads, TheNextLevelLoadedWithin1_5sOfAVictoryEndsItsInterstitial) {
    Constants::TimeLast_Ads = -Constants::TimeToShowAds;
    menu().Victory();
    menu().btnNextLevel();
    seconds(3.f);
    EXPECT_EQ(eng->activeSceneName(), "Field 2");
    EXPECT_EQ(interstitials(), 0);
}

TEST_F(Ads, TheGemPanelsVideoButtonAsksForARewardedVideoAndKeepsThePanelOpen) {
    menu().btnChoose_Gem_Video();
    menu().btnVideoReward();
    // 1 is the stored choice for the coin reward. It outlasts the button press because the payment
    // is decided later, when the video has finished.
    EXPECT_EQ(engine::prefs().getInt("ChooseReward"), 1);
    EXPECT_EQ(videos(), 1);
    EXPECT_EQ(eng->find("Canvas/Panels/Gem")->get<engine::Animator>()->currentStateName(), "In");
}

// ---- the test advertisement over a level ------------------------------------------------------

struct TestAds : Ads {
    engine::TestAdProvider* test = nullptr;
    void SetUp() override {
        // The base setup runs first for the level and the manager, then its scripted provider is
        // replaced. `ads` and its counters do not describe the new provider, so these tests look
        // at `test` and the panel.
        Ads::SetUp();
        auto p = std::make_unique<engine::TestAdProvider>();
        test = p.get();
        engine::Advertising::get().setProvider(std::move(p));
        seconds(1.2f);  // the troop buttons and the preview are in
    }
    // Looked up anew on each call, so it gives null once the panel has been removed.
    engine::Object* panel() { return eng->find(engine::TestAdProvider::panelName); }
};

TEST_F(TestAds, AVideoCoversTheLevelBlocksItsInputAndPaysWhenClosed) {
    game::CharacterPlacement& p = placement();
    menu().btnVideoReward();
    ASSERT_TRUE(panel());
    ASSERT_TRUE(test->showing());
    menu().btnPause();  // the countdown runs on unscaled time

    pointAt({11, 0, 1});
    clickMouse();
    EXPECT_TRUE(p.placedUnits.empty()) << "a click on the advertisement places no unit";
    key("x", true);
    frames(1);
    EXPECT_FALSE(p.erasing) << "nor do the game's keys reach it";
    key("x", false);

    eng->runSeconds(0.f);
    // Stops when the close button appears or the advertisement ends, and after 900 frames, 15 s,
    // at the latest, so a missing button cannot hang the test.
    for (int i = 0; i < 60 * 15 && test->showing() && !eng->find("Test Advertisement/Close"); ++i) eng->runFrame();
    // Real time is compared because the game is paused: 1.2 s of setup plus 15 s of video. The
    // loop's own limit ends near the same time, so the next check is needed to prove that the
    // button came.
    EXPECT_NEAR(engine::time().realTime(), 1.2f + 15.f, 0.3f);
    ASSERT_TRUE(eng->find("Test Advertisement/Close"));
    click("Test Advertisement/Close");
    EXPECT_FALSE(test->showing());
    EXPECT_TRUE(engine::Log::contains("The ad was successfully shown."));
    menu().btnResumeGame();
    seconds(1.f);
    // The starting 100 coins plus the 150 of the video.
    EXPECT_EQ(p.coins, 250);
    EXPECT_TRUE(p.placedUnits.empty()) << "the click on Close did not place a unit either";
    frames(2);
    EXPECT_FALSE(panel());
}

TEST_F(TestAds, SkipIsOfferedAfter5sAndPaysNothing) {
    menu().btnVideoReward();
    // 240 frames are 4 s, too early for the button; 62 more make about 5.03 s, just past the 5 s
    // mark.
    eng->runFrames(60 * 4);
    EXPECT_FALSE(eng->find("Test Advertisement/Skip"));
    eng->runFrames(60 * 1 + 2);
    ASSERT_TRUE(eng->find("Test Advertisement/Skip"));
    click("Test Advertisement/Skip");
    EXPECT_TRUE(engine::Log::contains("The ad was skipped before reaching the end."));
    seconds(2.f);
    EXPECT_EQ(placement().coins, 100);
    EXPECT_EQ(effects("hit_blue"), 0);
}
