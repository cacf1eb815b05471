// Results panels, the diamond wallet and the sound effects.

#include "LevelFixture.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/NullAudioDevice.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"

using game::Vel_Diamond;
using game::Vel_MenuManager;

// Loads a level for each test. menu() reads the current instance on each call, so it stays usable
// after a reload, unlike a reference kept from before one.
struct Results : LevelFixture {
    void SetUp() override { load(); }
    Vel_MenuManager& menu() { return *Vel_MenuManager::instance; }
    engine::Text& text(const char* path) { return *eng->find(path)->get<engine::Text>(); }
};

TEST_F(Results, AFirstVictoryOnAFreshStoreWritesExactlyItsKeys) {
    EXPECT_EQ(engine::prefs().getInt("diamond"), 10) << "the wallet's start step stored its count";
    EXPECT_EQ(text("Canvas/Top/Diamonds").text, ": 10");
    EXPECT_EQ(text("Canvas/Top/Level Label").text, "Level : 1");
    // The bonus for level index 0 is 2, so the wallet's 10 become 12 in the store. The victory
    // also writes "level", the index to play next, and "level1", the mark of the level passed.
    menu().Victory();
    EXPECT_EQ(text("Canvas/Panels/Victory/Bonus").text, "+ 2");
    EXPECT_EQ(text("Canvas/Panels/Victory/Pass").text, "LEVEL 1 PASSED");
    EXPECT_TRUE(eng->find("Canvas/Panels/Victory"));
    EXPECT_FALSE(eng->find("Canvas/Joystick"));
    const auto entries = engine::prefs().entries();
    // The exact count catches a stray key as well as a missing one.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(engine::prefs().getInt("diamond"), 12);
    EXPECT_EQ(engine::prefs().getInt("level"), 1);
    EXPECT_EQ(engine::prefs().getInt("level1"), 1);
    EXPECT_EQ(effects("victory"), 1);
}

TEST_F(Results, TheBonusFollowsTheLevelAndStartsFromNothingWithoutAStoredCount) {
    // The level is already loaded and its wallet holds 10, so the store and the wallet now
    // disagree. The bonus of 5 + 2 = 7 is added to what the store reads, which is 0 for an absent
    // key.
    engine::prefs().deleteKey("diamond");
    engine::prefs().setInt("level", 5);
    menu().Victory();
    EXPECT_EQ(text("Canvas/Panels/Victory/Bonus").text, "+ 7");
    EXPECT_EQ(engine::prefs().getInt("diamond"), 7) << "added to 0, not to the wallet's 10";
    EXPECT_EQ(engine::prefs().getInt("level6"), 1);
    EXPECT_EQ(engine::prefs().getInt("level"), 6);
}

TEST_F(Results, AVictoryBonusSurvivesALaterCreditOfAStaleWallet) {
    menu().Victory();  // stores 12 while the wallet still holds 10
    Vel_Diamond::instance->Add_Diamond(10);
    // The credit builds on the stored 12 and gives 22. Starting from the wallet's own 10 would
    // give 20 and lose the victory bonus.
    EXPECT_EQ(engine::prefs().getInt("diamond"), 22);
    EXPECT_EQ(text("Canvas/Top/Diamonds").text, ": 22");
}

TEST_F(Results, ADefeatChangesNoStoredValue) {
    const auto before = engine::prefs().entries();
    menu().Gameover();
    EXPECT_TRUE(eng->find("Canvas/Panels/Game Over"));
    EXPECT_FALSE(eng->find("Canvas/Joystick")) << "the camera joystick goes with the battle";
    EXPECT_EQ(effects("lose"), 1);
    const auto after = engine::prefs().entries();
    ASSERT_EQ(before.size(), after.size());
    // Entries are matched by position, which relies on both snapshots listing the keys in the same
    // order; the integer value of each is compared.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i].i, after[i].i) << before[i].key;
}

TEST_F(Results, GemPurchasesNeedTenStoredDiamonds) {
    game::CharacterPlacement& p = placement();
    // Exactly ten: paid, the panel closes, 150 coins 1.1 s later.
    menu().btnChoose_Gem_Video();
    menu().btnUse_Gem();
    EXPECT_EQ(engine::prefs().getInt("diamond"), 0);
    EXPECT_EQ(effects("click"), 1);
    EXPECT_EQ(eng->find("Canvas/Panels/Gem")->get<engine::Animator>()->currentStateName(), "Out");
    // The coins arrive 1.1 s after the purchase: 1.0 s is still too early, 1.2 s is past it.
    seconds(1.0f);
    EXPECT_EQ(p.coins, 100);
    seconds(0.2f);
    EXPECT_EQ(p.coins, 250);
    EXPECT_EQ(effects("hit_blue"), 1);
    // Nine: the not-enough sound and nothing else.
    engine::prefs().setInt("diamond", 9);
    // The wait after this press is longer than the 1.1 s delay, so a payment started in spite of
    // the refusal would show up in the coins.
    menu().btnUse_Gem();
    seconds(2.f);
    EXPECT_EQ(engine::prefs().getInt("diamond"), 9);
    EXPECT_EQ(p.coins, 250);
    EXPECT_EQ(effects("not_enough"), 1);
}

TEST_F(Results, PauseResumeRetryAndMenuSetTheTimeScale) {
    // A speed other than 1 before the pause separates the two possible outcomes: resume sets 1 and
    // does not return to the earlier 2.
    engine::time().setTimeScale(2.f);
    menu().btnPause();
    EXPECT_EQ(engine::time().timeScale(), 0.f);
    EXPECT_TRUE(eng->find("Canvas/Panels/Pause"));
    menu().btnResumeGame();
    EXPECT_EQ(engine::time().timeScale(), 1.f) << "resume restores normal speed";
    // Paused again so that the retry starts from a time scale of 0. If it did not set 1, the
    // reloaded level would stand still.
    menu().btnPause();
    menu().btnResetGame();
    EXPECT_EQ(engine::time().timeScale(), 1.f);
    frames(1);
    EXPECT_EQ(eng->activeSceneName(), "Field");
    EXPECT_NE(eng->find("Placement"), nullptr);
    Vel_MenuManager::instance->btnGo_Menu();
    frames(1);
    EXPECT_EQ(eng->activeSceneName(), "Menu");
}

// The second sound must not cut off or replace the first. Muting is checked on the ambience
// source, a child of the sound manager, by whether that component is enabled.
TEST_F(Results, TwoEffectsInOneFrameBothPlayAndMuteSwitchesTheChildSource) {
    auto& sounds = *game::SoundManager::instance;
    sounds.soundClick();
    sounds.soundTada();
    EXPECT_EQ(effects("click"), 1);
    EXPECT_EQ(effects("tada"), 1);
    auto* child = eng->find("Sound Manager/Ambience")->get<engine::AudioSource>();
    sounds.Onclick_Mute(true);
    EXPECT_FALSE(child->enabled());
    sounds.Onclick_Mute(false);
    EXPECT_TRUE(child->enabled());
}

TEST_F(Results, TheNextLevelRoutineOpensTheStoredLevelOrTheEndScreen) {
    menu().Victory();
    menu().btnNextLevel();
    // The routine waits about half a second: at 0.45 s the old scene is still active, at 0.55 s
    // the next one is.
    seconds(0.45f);
    EXPECT_EQ(eng->activeSceneName(), "Field");
    seconds(0.1f);
    EXPECT_EQ(eng->activeSceneName(), "Field 2");

    // The last level (index 1, set up in the first scene) won: the routine goes on to "End screen".
    ASSERT_EQ(engine::prefs().getInt("level"), 1);
    ASSERT_TRUE(eng->loadSceneNow("Field"));
    frames(1);
    menu().Victory();
    ASSERT_EQ(engine::prefs().getInt("level"), 2) << "past the last level";
    menu().btnNextLevel();
    seconds(0.45f);
    EXPECT_EQ(eng->activeSceneName(), "Field");
    seconds(0.1f);
    EXPECT_EQ(eng->activeSceneName(), "End screen");

    // A level set up with the stored level past the catalogue goes there too.
    ASSERT_TRUE(eng->loadSceneNow("Field"));
    // No victory and no button this time: the stored index 2 is past the last level, so setting up
    // the level is enough to lead to the end screen.
    frames(2);
    EXPECT_EQ(eng->activeSceneName(), "End screen");
}

TEST_F(Results, AGemPurchaseWithoutAWalletPaysNothingAndSaysWhy) {
    // The wallet is a component of this label object. Removing it at once leaves the level without
    // a wallet, while the store still holds the 10 diamonds that would pay for the purchase.
    eng->destroyNow(*eng->find("Canvas/Top/Diamonds"));
    ASSERT_FALSE(Vel_Diamond::instance);
    menu().btnChoose_Gem_Video();
    menu().btnUse_Gem();
    seconds(2.f);
    EXPECT_EQ(engine::prefs().getInt("diamond"), 10);
    EXPECT_EQ(placement().coins, 100);
    EXPECT_EQ(effects("hit_blue"), 0);
    EXPECT_TRUE(engine::Log::contains("No diamond wallet in this scene: the gem purchase pays nothing"));
}

// The listener's volume outlasts the scene, so a level left at speed 0 would pass its silence on
// to the next one. Setting up the level has to apply the stored volume, or 1 if there is none.
TEST_F(Results, ALevelReloadedAfterSpeedZeroSoundsAsTheSettingsSay) {
    auto& speed = *placement().speedSetting;
    speed.setValue(0);
    ASSERT_EQ(engine::AudioListener::volume(), 0.f);
    menu().btnResetGame();
    frames(1);
    EXPECT_EQ(engine::AudioListener::volume(), 1.f) << "no stored volume: full";
    // Silenced again through the new level's setting, as `speed` belongs to the level that was
    // left. The 0.4 expected below can then come only from the reload.
    placement().speedSetting->setValue(0);
    engine::prefs().setFloat("volume", 0.4f);
    menu().btnResetGame();
    frames(1);
    EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 0.4f) << "the stored volume";
}

TEST_F(Results, AWalletReEnabledCatchesUpAndTheLastCreatedWalletIsTheOneCredited) {
    engine::Object& first = *eng->find("Canvas/Top/Diamonds");
    Vel_Diamond& firstWallet = *first.get<Vel_Diamond>();
    menu().Victory();  // 12 stored, the wallet still holds 10
    EXPECT_EQ(firstWallet.diamond, 10);
    // Switching the object off and on runs the wallet's enable step without reloading the level.
    first.setActive(false);
    first.setActive(true);
    EXPECT_EQ(firstWallet.diamond, 12) << "its enable step reads the store again";
    EXPECT_EQ(text("Canvas/Top/Diamonds").text, ": 12");
    EXPECT_EQ(engine::prefs().getInt("diamond"), 12);

    // A second wallet: the one created last receives what is added.
    engine::Object& second = eng->createObject("Second Wallet");
    second.setParent(eng->find("Canvas/Top"), false);
    auto& label = second.add<engine::Text>();
    auto& secondWallet = second.add<Vel_Diamond>();
    secondWallet.txtDiamond = &label;
    frames(1);
    ASSERT_EQ(Vel_Diamond::instance.get(), &secondWallet);
    // The new wallet works from the stored 12 and makes it 17. The credit goes to the current
    // instance alone, so the other label is not refreshed.
    Vel_Diamond::instance->Add_Diamond(5);
    EXPECT_EQ(label.text, ": 17");
    EXPECT_EQ(text("Canvas/Top/Diamonds").text, ": 12") << "the first keeps its old number";
    EXPECT_EQ(engine::prefs().getInt("diamond"), 17);
}
