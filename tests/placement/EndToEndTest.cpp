// A whole level as a player plays it: set-up, placing by grid clicks and by the pointer, battle,
// victory, the store, and the next level.

#include "LevelFixture.h"

struct EndToEnd : LevelFixture {};

TEST_F(EndToEnd, FromAFreshStoreThroughVictoryToTheNextLevel) {
    load();
    game::CharacterPlacement& p = placement();
    EXPECT_EQ(p.levelInfo->text, "Level 1 - Field");
    seconds(1.2f);  // troop buttons, preview, and the two enemies

    // One unit by the pointer, two by grid clicks and one erased again: 100 - 3 × 20 = 40.
    pointAt({3, 0, 1});
    frames(1);
    clickMouse();
    toggleGridView();
    click(p.gridPanel->child(45));
    click(p.gridPanel->child(55));
    click(p.gridPanel->child(65));
    click(p.gridPanel->child(65));
    ASSERT_EQ(p.placedUnits.size(), 3u);
    EXPECT_EQ(p.coins, 40);

    click("Canvas/Buttons/Start");
    ASSERT_TRUE(p.battleStarted);
    EXPECT_FALSE(eng->find("Main Camera")) << "the battle is watched from the rig";
    EXPECT_TRUE(eng->find("Mobile Manager/Battle Camera"));
    EXPECT_FALSE(eng->find("3D grid Border"));

    int battleFrames = 0;
    for (; battleFrames < 60 * 60 && p.battleStarted; ++battleFrames) frames(1);
    ASSERT_FALSE(p.battleStarted) << "the battle ended";
    EXPECT_EQ(eng->countWithTag("Enemy"), 0u);
    EXPECT_GT(eng->countWithTag("Knight"), 0u);
    EXPECT_TRUE(eng->find("Canvas/Panels/Victory"));
    EXPECT_FALSE(eng->find("Sound Themes")->get<engine::AudioSource>()->enabled()) << "the music stops";

    const auto entries = engine::prefs().entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(engine::prefs().getInt("diamond"), 12);
    EXPECT_EQ(engine::prefs().getInt("level"), 1);
    EXPECT_EQ(engine::prefs().getInt("level1"), 1);

    game::Vel_MenuManager::instance->btnNextLevel();
    seconds(0.6f);
    EXPECT_EQ(eng->activeSceneName(), "Field 2");
}
