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
