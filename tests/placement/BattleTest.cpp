// Battle start, progress and end: speed, the indicator, the result.

#include "LevelFixture.h"
#include "engine/audio/AudioListener.h"
#include "engine/ui/Image.h"

// Each test starts right after the load, when the two enemies are still on their way; a test that
// needs both there waits a second first.
struct BattleFlow : LevelFixture {
    void SetUp() override { load(); }
};

TEST_F(BattleFlow, BattleSpeedScalesTimeAndSilencesAtZero) {
    auto& speed = *placement().speedSetting;
    struct Case { int entry; float scale, volume; };
    // Entry n gives a time scale of n × 0.5, and entry 0 alone is silent. Entry 0 stands before
    // entries 1 and 3 so that the sound is also seen to come back.
    const Case cases[] = {{0, 0.f, 0.f}, {1, 0.5f, 1.f}, {0, 0.f, 0.f}, {3, 1.5f, 1.f}, {4, 2.f, 1.f}, {2, 1.f, 1.f}};
    for (const Case& c : cases) {
        speed.setValue(c.entry);
        EXPECT_EQ(engine::time().timeScale(), c.scale) << "entry " << c.entry;
        EXPECT_EQ(engine::AudioListener::volume(), c.volume) << "entry " << c.entry;
    }
}

TEST_F(BattleFlow, StartingWithoutUnitsOnlyPlaysTheNotEnoughSound) {
    placement().startBattle();
    EXPECT_FALSE(placement().battleStarted);
    EXPECT_EQ(effects("not_enough"), 1);
    EXPECT_EQ(effects("tada"), 0);
}

TEST_F(BattleFlow, TheIndicatorMovesTowardThePlayersShareWithoutOvershootingAndIdlesByWhoIsThere) {
    seconds(1.f);  // the two enemies are in
    game::CharacterPlacement& p = placement();
    auto& fill = *p.battleIndicator;
    struct Case {
        const char* what;
        float from, to;  ///< fill before and after a frame of 0.1 s
    };
    // Sets the fill by hand and runs a single frame of 0.1 s, so each case shows one step of
    // movement and does not depend on the case before it.
    auto run = [&](const Case& c) {
        fill.setFillAmount(c.from);
        eng->runFrame(0.1f);
        EXPECT_NEAR(fill.fillAmount(), c.to, 1e-5f) << c.what;
    };
    // One frame takes away 0.5 × 0.1 = 0.05.
    run({"placing, nobody placed: drains at 0.5 per second", 0.5f, 0.45f});
    // Six cells are clicked but five units are expected. With the two enemies that makes the
    // players' share 5 / 7, about 0.714.
    for (int i : {0, 2, 4, 6, 8, 10}) p.gridClick(i, p.gridPanel->child(size_t(i)));
    ASSERT_EQ(p.placedUnits.size(), 5u);
    run({"placing, both armies there: stays", 0.5f, 0.5f});

    // The flag is set directly and startBattle is not called, so the units stay idle and no loss
    // can change the share between cases.
    p.battleStarted = true;  // the share 5 / 7 without the units moving
    // In battle one frame moves the fill by 0.1 × 0.1 = 0.01. From 0.71 that would reach 0.72 and
    // from 0.72 it would reach 0.71, both beyond 0.714, so the fill has to stop at the share.
    const Case battle[] = {
        {"below the share: up by 0.1 per second", 0.70f, 0.71f},
        {"just below: up to the share, never past it", 0.71f, 5.f / 7.f},
        {"above the share: down by 0.1 per second", 0.90f, 0.89f},
        {"just above: down to the share, never past it", 0.72f, 5.f / 7.f},
        {"at the share: stays", 5.f / 7.f, 5.f / 7.f},
    };
    for (const Case& c : battle) run(c);

    p.battleStarted = false;
    // Removed at once and not at the end of a frame, so the next frame already counts no enemy.
    for (engine::Object* o : eng->findAllWithTag("Enemy")) eng->destroyNow(*o);
    run({"placing, no enemy: rises at 0.5 per second", 0.5f, 0.55f});
}

TEST_F(BattleFlow, BothArmiesEmptyInOneFrameIsADefeat) {
    // Both enemies must have arrived. While more are still to come, an empty enemy side does not
    // end the battle, and there would be no result to check.
    seconds(1.f);
    game::CharacterPlacement& p = placement();
    p.gridClick(0, p.gridPanel->child(0));
    p.startBattle();
    ASSERT_TRUE(p.battleStarted);
    for (engine::Object* o : eng->findAllWithTag("Enemy")) eng->destroyNow(*o);
    // Both removals happen between two frames, so the next frame finds the two sides empty
    // together. Defeat takes precedence: the level index stays 0 and the victory sound is not
    // played.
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
    // Started without the usual wait: one frame brings in the first of the two enemies, and the
    // second is still due.
    eng->runFrame();
    for (engine::Object* o : eng->findAllWithTag("Enemy")) eng->destroyNow(*o);  // the first arrival falls at once
    p.startBattle();
    frames(2);
    EXPECT_TRUE(p.battleStarted) << "more enemies are still to come";
    seconds(1.f);
    auto enemies = eng->findAllWithTag("Enemy");
    ASSERT_EQ(enemies.size(), 1u);
    // Units stand disabled until a battle starts. One that arrives afterwards missed that moment
    // and has to be enabled on arrival, or it would not fight.
    EXPECT_TRUE(enemies[0]->get<game::Unit>()->enabled()) << "a late arrival is woken";
}

TEST_F(BattleFlow, OnceStartedInputNoLongerPlacesErasesOrTurnsAndTheBattleStartsOnce) {
    game::CharacterPlacement& p = placement();
    seconds(1.2f);  // troop buttons, preview, and the two enemies
    for (int i : {40, 44, 48, 52}) p.gridClick(i, p.gridPanel->child(size_t(i)));
    ASSERT_EQ(p.placedUnits.size(), 4u);
    // Goes through the real button, so its connection to the battle start is covered too.
    click("Canvas/Buttons/Start");
    ASSERT_TRUE(p.battleStarted);
    EXPECT_TRUE(p.leftPanelAnimator->getBool("hide panel")) << "the troop panel slides away at once";
    EXPECT_FALSE(p.grid->getBool("show"));
    EXPECT_FALSE(p.gamePanel->getBool("show"));
    seconds(0.6f);  // the troop panel has slid away and is switched off
    EXPECT_FALSE(eng->find("Canvas/Left Panel"));
    EXPECT_TRUE(p.buttonsAnimator->getBool("hide"));
    EXPECT_TRUE(p.gamePanel->getBool("show")) << "the battle panel is shown";
    EXPECT_FALSE(p.currentDemoCharacter) << "nothing follows the pointer in battle";
    // Baselines for the input tried below; a placement would change the coins and a turn would
    // change the rotation.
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
    // Button 1 is the one that turns the preview while placing; the default button of the next
    // click places a unit.
    clickMouse(1);
    clickMouse();
    EXPECT_EQ(p.placedUnits.size(), 4u);
    EXPECT_EQ(p.coins, coins);
    EXPECT_EQ(p.rotation, rotation);
    EXPECT_EQ(count("Knight"), 4u) << "no unit erased, none placed frozen";

    int battleFrames = 0;
    // The cap of 3600 frames, one minute, ends the test with a failure if neither side wins.
    for (; battleFrames < 60 * 60 && p.battleStarted; ++battleFrames) frames(1);
    ASSERT_FALSE(p.battleStarted) << "the battle ended";
    // The battle flag drops after a defeat as well, so the missing enemies are what tells a
    // victory. The level index and the 10 + 2 diamonds depend on it.
    ASSERT_EQ(count("Enemy"), 0u) << "a victory";
    EXPECT_FALSE(p.gamePanel->getBool("show")) << "the battle panel goes";
    ASSERT_EQ(engine::prefs().getInt("level"), 1);
    ASSERT_EQ(engine::prefs().getInt("diamond"), 12);

    // Start pressed again after the end: nothing is re-armed, nothing paid twice.
    const int tadas = effects("tada");
    // Without a refusal here, a field with no enemies would count as another victory and pay the
    // bonus again. The unchanged "tada" count shows that the start itself was turned down.
    p.startBattle();
    frames(2);
    EXPECT_FALSE(p.battleStarted);
    EXPECT_EQ(effects("tada"), tadas);
    EXPECT_EQ(effects("victory"), 1);
    EXPECT_EQ(engine::prefs().getInt("level"), 1);
    EXPECT_EQ(engine::prefs().getInt("diamond"), 12);
}
