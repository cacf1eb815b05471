// Battle start, progress and end: speed, the indicator, the result.

#include "LevelFixture.h"
#include "engine/audio/AudioListener.h"
#include "engine/ui/Image.h"

struct BattleFlow : LevelFixture {
    void SetUp() override { load(); }
};

TEST_F(BattleFlow, BattleSpeedScalesTimeAndSilencesAtZero) {
    auto& speed = *placement().speedSetting;
    speed.setValue(0);
    EXPECT_EQ(engine::time().timeScale(), 0.f);
    EXPECT_EQ(engine::AudioListener::volume(), 0.f);
    speed.setValue(4);
    EXPECT_EQ(engine::time().timeScale(), 2.f);
    speed.setValue(2);
    EXPECT_EQ(engine::time().timeScale(), 1.f);
    EXPECT_EQ(engine::AudioListener::volume(), 1.f);
}

TEST_F(BattleFlow, StartingWithoutUnitsOnlyPlaysTheNotEnoughSound) {
    placement().startBattle();
    EXPECT_FALSE(placement().battleStarted);
    EXPECT_EQ(effects("not_enough"), 1);
    EXPECT_EQ(effects("tada"), 0);
}

TEST_F(BattleFlow, TheIndicatorMovesTowardThePlayersShareWithoutOvershooting) {
    seconds(1.f);  // the two enemies are in
    game::CharacterPlacement& p = placement();
    for (int i : {0, 2, 4, 6, 8, 10}) p.gridClick(i, p.gridPanel->child(size_t(i)));
    ASSERT_EQ(p.placedUnits.size(), 5u);
    p.battleStarted = true;  // the share 5 / 7 without the units moving
    auto& fill = *p.battleIndicator;
    fill.setFillAmount(0.70f);
    eng->runFrame(0.1f);
    EXPECT_NEAR(fill.fillAmount(), 0.71f, 1e-5f);
    eng->runFrame(0.1f);
    EXPECT_NEAR(fill.fillAmount(), 5.f / 7.f, 1e-5f) << "never past the share";
}

TEST_F(BattleFlow, BothArmiesEmptyInOneFrameIsADefeat) {
    seconds(1.f);
    game::CharacterPlacement& p = placement();
    p.gridClick(0, p.gridPanel->child(0));
    p.startBattle();
    ASSERT_TRUE(p.battleStarted);
    for (engine::Object* o : eng->findAllWithTag("Enemy")) eng->destroyNow(*o);
    for (engine::Object* o : eng->findAllWithTag("Knight")) eng->destroyNow(*o);
    frames(1);
    EXPECT_FALSE(p.battleStarted);
    EXPECT_EQ(effects("lose"), 1);
    EXPECT_EQ(effects("victory"), 0);
    EXPECT_EQ(engine::prefs().getInt("level"), 0);
    EXPECT_TRUE(engine::Log::contains("Show normal ads"));
}

TEST_F(BattleFlow, ABattleStartedWhileTheArmyArrivesWakesLateUnitsAndIsNotWonEarly) {
    game::CharacterPlacement& p = placement();
    p.gridClick(0, p.gridPanel->child(0));
    eng->runFrame();
    for (engine::Object* o : eng->findAllWithTag("Enemy")) eng->destroyNow(*o);  // the first arrival falls at once
    p.startBattle();
    frames(2);
    EXPECT_TRUE(p.battleStarted) << "more enemies are still to come";
    seconds(1.f);
    auto enemies = eng->findAllWithTag("Enemy");
    ASSERT_EQ(enemies.size(), 1u);
    EXPECT_TRUE(enemies[0]->get<game::Unit>()->enabled()) << "a late arrival is woken";
}

TEST_F(BattleFlow, OnceStartedInputNoLongerPlacesErasesOrTurnsAndTheBattleStartsOnce) {
    game::CharacterPlacement& p = placement();
    seconds(1.2f);  // troop buttons, preview, and the two enemies
    for (int i : {40, 44, 48, 52}) p.gridClick(i, p.gridPanel->child(size_t(i)));
    ASSERT_EQ(p.placedUnits.size(), 4u);
    click("Canvas/Buttons/Start");
    ASSERT_TRUE(p.battleStarted);
    seconds(0.6f);  // the troop panel has slid away and is switched off
    EXPECT_FALSE(eng->find("Canvas/Left Panel"));
    EXPECT_FALSE(p.currentDemoCharacter) << "nothing follows the pointer in battle";
    const int coins = p.coins, rotation = p.rotation;

    // "x" held over a live unit and released; clicks of both buttons on free ground.
    pointAt(p.placedUnits[0]->transform().position());
    key("x", true);
    frames(1);
    EXPECT_FALSE(p.erasing);
    EXPECT_FALSE(p.currentDemoCharacter) << "no eraser";
    key("x", false);
    frames(1);
    EXPECT_FALSE(p.currentDemoCharacter) << "no preview";
    pointAt({15, 0, -5});
    frames(1);
    clickMouse(1);
    clickMouse();
    EXPECT_EQ(p.placedUnits.size(), 4u);
    EXPECT_EQ(p.coins, coins);
    EXPECT_EQ(p.rotation, rotation);
    EXPECT_EQ(count("Knight"), 4u) << "no unit erased, none placed frozen";

    int battleFrames = 0;
    for (; battleFrames < 60 * 60 && p.battleStarted; ++battleFrames) frames(1);
    ASSERT_FALSE(p.battleStarted) << "the battle ended";
    ASSERT_EQ(count("Enemy"), 0u) << "a victory";
    ASSERT_EQ(engine::prefs().getInt("level"), 1);
    ASSERT_EQ(engine::prefs().getInt("diamond"), 12);

    // Start pressed again after the end: nothing is re-armed, nothing paid twice.
    const int tadas = effects("tada");
    p.startBattle();
    frames(2);
    EXPECT_FALSE(p.battleStarted);
    EXPECT_EQ(effects("tada"), tadas);
    EXPECT_EQ(effects("victory"), 1);
    EXPECT_EQ(engine::prefs().getInt("level"), 1);
    EXPECT_EQ(engine::prefs().getInt("diamond"), 12);
}
