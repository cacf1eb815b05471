// Placing, erasing and rotating units; the troop panel and the preview character.

#include "LevelFixture.h"
#include "engine/audio/NullAudioDevice.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/Outline.h"

using game::CharacterPlacement;

// Each test starts with 100 coins, the first troop selected and its preview in the scene. A failed
// assertion in here skips the test body, so the tests can use the preview without checking it
// again.
struct Placing : LevelFixture {
    void SetUp() override {
        load();
        seconds(1.2f);  // the troop buttons appear over a second, then the preview follows
        ASSERT_TRUE(placement().currentDemoCharacter);
    }
    // The tile is looked up on each call because the preview is replaced when modes or troops
    // change, and a kept pointer could outlive it. This works only while placing: in erase mode
    // the current character is the tile itself and has no such child.
    engine::Color indicatorColor() {
        engine::Object* tile = placement().currentDemoCharacter->findChild("Indicator(Clone)");
        return tile->get<engine::MeshRenderer>()->material().color;
    }
};

TEST_F(Placing, TheTroopPanelHoldsTheEnabledTroopsInOrder) {
    CharacterPlacement& p = placement();
    ASSERT_EQ(p.troops.size(), 2u) << "the disabled troop is removed";
    ASSERT_EQ(p.characterPanel->childCount(), 2u);
    EXPECT_EQ(p.characterPanel->child(0).name(), "0");
    EXPECT_EQ(p.characterPanel->child(1).name(), "1");
    // The disabled troop and the last share a template: their prices tell which one went.
    EXPECT_EQ(p.troops[1].troopCosts, 30);
    EXPECT_EQ(p.characterPanel->child(0).getFirstInChildren<engine::Text>()->text, "20");
    EXPECT_EQ(p.characterPanel->child(1).getFirstInChildren<engine::Text>()->text, "30");
    EXPECT_TRUE(p.characterPanel->child(0).get<engine::Outline>()->enabled());
    EXPECT_FALSE(p.characterPanel->child(1).get<engine::Outline>()->enabled());
    EXPECT_EQ(p.statsName->text, "Knight Sword");
    EXPECT_EQ(p.currentDemoCharacter->name(), "demo");
    // Without the "Knight" tag the preview stays out of the counts that other tests take to see
    // whether any placed unit is left.
    EXPECT_EQ(p.currentDemoCharacter->tag(), "Untagged");

    // The click goes through the pointer and the UI, so it covers the button's wiring as well as
    // the selection itself.
    click(p.characterPanel->child(1));  // the troop button's CharacterSelector
    EXPECT_EQ(p.selected, 1);
    EXPECT_TRUE(p.characterPanel->child(1).get<engine::Outline>()->enabled());
    EXPECT_FALSE(p.characterPanel->child(0).get<engine::Outline>()->enabled());
    EXPECT_EQ(p.statsName->text, "Knight Spear");
    EXPECT_EQ(p.statsDamage->text, "4");
    EXPECT_EQ(p.statsHealth->text, "8");
    EXPECT_EQ(p.statsRange->text, "2.5");
    EXPECT_EQ(p.statsSpeed->text, "4");
}

TEST_F(Placing, ThePreviewIsTranslucentByItsBrightness) {
    auto* r = placement().currentDemoCharacter->get<engine::MeshRenderer>();
    EXPECT_EQ(r->material().shader, engine::Shader::find("Unlit/UnlitAlphaWithFade"));
    EXPECT_NEAR(r->material().color.a, 0.3f, 1e-5f) << "(0.9 + 0.6 + 0.3) / 3 × 0.5";
}

TEST_F(Placing, PointerPlacingPaysAndErasingRefunds) {
    CharacterPlacement& p = placement();
    // Both coordinates are odd, so snapping leaves the spot where it is. With the grid centred at
    // x = 10, z = 0 it is column 5, row 5, which is cell 55.
    const glm::vec3 spot{11, 0, 1};
    pointAt(spot);
    frames(1);
    EXPECT_EQ(indicatorColor(), p.levelData->tileColor);
    clickMouse();
    ASSERT_EQ(p.placedUnits.size(), 1u);
    // The second click falls on the same spot, at distance 0 from the first unit, so neither the
    // list nor the coins may change.
    clickMouse();
    ASSERT_EQ(p.placedUnits.size(), 1u) << "a taken spot takes no second unit";
    engine::Object& unit = *p.placedUnits[0];
    EXPECT_EQ(unit.name(), "Knight Sword(Clone)");
    EXPECT_EQ(unit.tag(), "Knight");
    EXPECT_NEAR(unit.transform().position().x, 11.f, 1e-3f);
    EXPECT_FALSE(unit.get<game::Unit>()->enabled()) << "placed units stay frozen";
    EXPECT_EQ(p.coins, 80);
    EXPECT_EQ(p.coinsText->text, "80");
    // A unit placed with the pointer must also show in the grid view, so the cell is worked out
    // from the position and its icon checked.
    const int cell = p.positionToGridIndex(spot);
    EXPECT_TRUE(p.gridPanel->child(size_t(cell)).child(0).activeSelf()) << "the cell shows the troop";
    EXPECT_EQ(indicatorColor(), p.levelData->invalidPosition) << "the spot is taken";

    key("x", true);  // hold "x" to erase where the pointer is
    frames(2);       // the preview replaced in the first frame is still there, in the way
    EXPECT_TRUE(p.erasing);
    key("x", false);
    frames(1);
    EXPECT_FALSE(p.erasing);
    EXPECT_TRUE(p.placedUnits.empty());
    EXPECT_EQ(p.coins, 100) << "erasing refunds the full price";
    EXPECT_FALSE(p.gridPanel->child(size_t(cell)).child(0).activeSelf());
    // The list is empty as soon as a unit is erased; this checks that the object itself has left
    // the scene too.
    EXPECT_EQ(eng->countWithTag("Knight"), 0u);
}

TEST_F(Placing, AHeldSweepPlacesALineUntilTheCoinsRunOutWithOneClick) {
    CharacterPlacement& p = placement();
    // The device's list of started sounds holds everything since the engine began, so only the
    // difference from this count belongs to the sweep.
    const int clicksBefore = effects("double_click");
    pointAt({5, 0, -7});
    // The button goes down once and stays down through the loop, so the units after the first come
    // from moving the pointer, not from new presses.
    press();
    // Eight spots, 2 m apart, are swept, but the money is gone after the fifth (5 × 20 = 100), so
    // the last three place nothing.
    for (int z = -7; z <= 7; z += 2) {
        pointAt({5, 0, float(z)});
        frames(1);
    }
    release();
    frames(1);
    EXPECT_EQ(p.placedUnits.size(), 5u) << "100 coins buy five at 20";
    EXPECT_EQ(p.coins, 0);
    EXPECT_EQ(effects("double_click") - clicksBefore, 1);
    // One press sounds once however many units it places: five units here, one line in the log.
    EXPECT_EQ(engine::Log::count("play sound unit"), 1);
    clickMouse();  // a new press sounds again, although nothing more can be bought
    EXPECT_EQ(effects("double_click") - clicksBefore, 2);
    // Neighbours in the line are one cell, 2 m, apart, which is more than the checkRange of 1.5,
    // so a sweep over adjacent cells is never blocked by the unit placed just before.
    for (size_t i = 1; i < p.placedUnits.size(); ++i)
        EXPECT_GE(glm::distance(p.placedUnits[i]->transform().position(), p.placedUnits[i - 1]->transform().position()),
                  p.levelData->checkRange);
}

TEST_F(Placing, ExactlyThePriceCanBeSpentAndOneCoinLessCannot) {
    CharacterPlacement& p = placement();
    // 100 - 81 leaves 19, one short of the price of 20.
    p.Vel_MoreCoin(-81);  // 19 left
    pointAt({13, 0, 3});
    frames(1);
    EXPECT_EQ(indicatorColor(), p.levelData->invalidPosition);
    // The direct call goes past the mouse handling, so the refusal has to come from placeUnit
    // itself and not just from the red tile.
    p.placeUnit(p.getPosition(), false);
    EXPECT_TRUE(p.placedUnits.empty());
    p.Vel_MoreCoin(1);
    // The tile is coloured during a frame, so one must pass before the new coin shows.
    frames(1);
    EXPECT_EQ(indicatorColor(), p.levelData->tileColor);
    clickMouse();
    EXPECT_EQ(p.placedUnits.size(), 1u);
    EXPECT_EQ(p.coins, 0);
}

TEST_F(Placing, PointerPlacingNeedsXAboveZeroTheGridAndTheCameraInRange) {
    CharacterPlacement& p = placement();
    engine::Object& camera = engine::Camera::main()->object();
    struct Case {
        const char* what;
        bool grid;
        int placeRange;
        float cameraX;  ///< the camera looks straight along +z, so the screen's middle column is x = cameraX
        glm::vec3 spot;
        bool valid, placed;
    };
    // The camera at (10, 25, -25) is 36.06 m from (11, 0, 1).
    const Case cases[] = {
        {"x below zero", true, 200, 10, {-3, 0, 1}, false, false},
        {"past the grid's edge at x = 20", true, 200, 10, {23, 0, 1}, false, false},
        {"x exactly zero: shown valid, never placed", false, 200, 0, {0, 0, 5}, true, false},
        {"x just above zero", false, 200, 0.5f, {0.5f, 0, 5}, true, true},
        {"beyond the camera's range", true, 36, 10, {11, 0, 1}, false, false},
        {"just within the camera's range", true, 37, 10, {11, 0, 1}, true, true},
    };
    for (const Case& c : cases) {
        p.levelData->grid = c.grid;
        p.levelData->placeRange = c.placeRange;
        // The camera must be moved before pointAt, which projects the spot through the camera as
        // it stands at that moment. Moved afterwards, the same screen point would meet the ground
        // somewhere else.
        camera.transform().setPosition({c.cameraX, 25, -25});
        // Units stay from case to case, so each case is compared with the count just before it.
        // The spot refused for range is still free when the last case uses it.
        const size_t before = p.placedUnits.size();
        pointAt(c.spot);
        frames(1);
        // Exact equality is possible because the spots in grid mode are odd whole numbers, and
        // without grid mode positions aren't snapped: 0.5 stays 0.5.
        EXPECT_EQ(p.getPosition().x, c.spot.x) << c.what;
        EXPECT_EQ(indicatorColor(), c.valid ? p.levelData->tileColor : p.levelData->invalidPosition) << c.what;
        clickMouse();
        EXPECT_EQ(p.placedUnits.size(), before + (c.placed ? 1 : 0)) << c.what;
    }
    // Only two of the six cases place a unit, so a refused click that still took money would show
    // here.
    EXPECT_EQ(p.coins, 100 - 2 * 20);
}

TEST_F(Placing, APointerOverTheUiPlacesNothingButAGridCellStillPlaces) {
    CharacterPlacement& p = placement();
    glm::vec2 start;
    std::string error;
    ASSERT_TRUE(engine::Input::locateTarget(*eng->find("Canvas/Buttons/Start"), start, error)) << error;
    engine::Input::get().queue(engine::InputEvent::pointerMove(start));
    frames(1);
    EXPECT_FALSE(p.currentDemoCharacter->activeSelf()) << "the preview hides while the pointer is over the UI";
    // The second argument says whether the call comes from a grid cell. With false the pointer's
    // place counts and being over the UI refuses the unit; with true that check doesn't apply,
    // since a cell is itself part of the UI.
    p.placeUnit({13, 0, 3}, false);
    EXPECT_TRUE(p.placedUnits.empty());
    p.placeUnit({13, 0, 3}, true);
    EXPECT_EQ(p.placedUnits.size(), 1u);
    pointAt({7, 0, -3});
    frames(1);
    EXPECT_TRUE(p.currentDemoCharacter->activeSelf()) << "and shows again over the ground";
}

TEST_F(Placing, ErasingSparesEnemiesAndRefundsEachTroopItsOwnPrice) {
    CharacterPlacement& p = placement();
    ASSERT_EQ(count("Enemy"), 2u);
    const glm::vec3 enemy = eng->findAllWithTag("Enemy")[0]->transform().position();
    // Both combinations of the flags are tried on an enemy's position, and a frame follows so that
    // a removal would show in the count.
    p.eraseUnit(enemy, false, true);
    p.eraseUnit(enemy, true, false);
    frames(1);
    EXPECT_EQ(count("Enemy"), 2u);
    EXPECT_EQ(p.coins, 100);

    // The two troops have different prices, so the refund shows whose price is used: 100 - 30 - 20
    // = 50, then 50 + 30 = 80 although the 20-coin troop is selected.
    p.selectTroop(1);  // 30 coins
    p.gridClick(12, p.gridPanel->child(12));
    p.selectTroop(0);  // 20 coins
    p.gridClick(14, p.gridPanel->child(14));
    EXPECT_EQ(p.coins, 50);
    p.gridClick(12, p.gridPanel->child(12));
    EXPECT_EQ(p.coins, 80) << "the spear's 30 back, whatever troop is selected";

    // "In range" is strictly nearer than checkRange (1.5); a name of the suffix's length or
    // shorter is never a placed unit.
    ASSERT_EQ(p.placedUnits.size(), 1u);
    engine::Object& unit = *p.placedUnits[0];
    const glm::vec3 at = unit.transform().position();
    EXPECT_EQ(p.unitsInRange(at + glm::vec3(1.5f, 0, 0)), nullptr);
    EXPECT_EQ(p.unitsInRange(at + glm::vec3(1.25f, 0, 0)), &unit);
    // "Knights" has seven characters, just as many as the suffix "(Clone)", so no troop name would
    // be left once the suffix is taken off. The unit stays and nothing is refunded.
    unit.setName("Knights");
    p.eraseUnit(at, false, true);
    EXPECT_EQ(p.placedUnits.size(), 1u);
    EXPECT_EQ(p.coins, 80);
}

TEST_F(Placing, RightClicksTurnThePreviewAndTheUnitsPlacedAfter) {
    CharacterPlacement& p = placement();
    // The pointer stays here for the whole test, so the left click below places at the same spot
    // with the angle the right clicks have built up.
    pointAt({15, 0, 5});
    for (int i = 0; i < 3; ++i) {
        clickMouse(1);
    }
    // Three clicks give 45, which is 15 degrees a click from an unturned start.
    EXPECT_EQ(p.rotation, 45);
    EXPECT_NEAR(p.currentDemoCharacter->transform().localEulerAngles().y, 45.f, 1e-3f);
    clickMouse();
    ASSERT_EQ(p.placedUnits.size(), 1u);
    EXPECT_NEAR(p.placedUnits[0]->transform().localEulerAngles().y, 45.f, 1e-3f);
}

TEST_F(Placing, GridCellsPlaceAndEraseThroughTheUi) {
    CharacterPlacement& p = placement();
    // The grid view has to be opened first, since the cells are then clicked through the UI like
    // any other button.
    toggleGridView();
    engine::Object& cell = p.gridPanel->child(12);
    click(cell);
    ASSERT_EQ(p.placedUnits.size(), 1u) << "a cell click places although the pointer is over the UI";
    // Turning the unit's position back into an index must give the clicked cell, which ties the
    // click, the placing and the grid arithmetic together.
    EXPECT_EQ(p.positionToGridIndex(p.placedUnits[0]->transform().position()), 12);
    EXPECT_TRUE(cell.child(0).activeSelf());
    EXPECT_EQ(cell.child(0).get<engine::Image>()->sprite, p.troops[0].buttonImage);
    click(cell);
    EXPECT_TRUE(p.placedUnits.empty());
    EXPECT_FALSE(cell.child(0).activeSelf());
    EXPECT_EQ(p.coins, 100);
}

TEST_F(Placing, ClearRefundsEverythingAndShakesTheCamera) {
    CharacterPlacement& p = placement();
    toggleGridView();
    // The cells are more than checkRange apart, so none blocks another: three units at 20 leave
    // 40, and clearing gives back the 60.
    for (int i : {3, 25, 47}) click(p.gridPanel->child(size_t(i)));
    EXPECT_EQ(p.coins, 40);
    p.clear();
    EXPECT_TRUE(p.placedUnits.empty());
    EXPECT_EQ(p.coins, 100);
    EXPECT_TRUE(p.cameraAnimator->getBool("shake"));
    // The list and the coins change within clear(), while the removed objects are counted only
    // after a frame.
    frames(1);
    EXPECT_EQ(eng->countWithTag("Knight"), 0u);
}

TEST_F(Placing, EraseModeFromTheButtonIgnoresTheKeyAndSelectingATroopLeavesIt) {
    CharacterPlacement& p = placement();
    // The preview's tile has one child and the eraser's has none; the next test uses that
    // difference to tell which of the two is in the scene.
    EXPECT_EQ(p.currentDemoCharacter->findChild("Indicator(Clone)")->childCount(), 1u) << "the preview's tile is whole";
    p.erasingMode();
    EXPECT_TRUE(p.erasing);
    EXPECT_EQ(p.eraseButton->color, p.levelData->eraseButtonColor);
    EXPECT_EQ(p.currentDemoCharacter->name(), "Indicator(Clone)");
    EXPECT_EQ(p.currentDemoCharacter->transform().localScale(), glm::vec3(2, 0.1f, 2)) << "one cell";
    key("x", true);
    frames(1);
    key("x", false);
    frames(1);
    EXPECT_TRUE(p.erasing) << "the key changes nothing while the button's erase mode is on";
    // The same call that entered erase mode leaves it again. Leaving this way restores the
    // button's authored colour, while leaving by choosing a troop sets white.
    p.erasingMode();
    EXPECT_EQ(p.eraseButton->color, engine::Color(0.8f, 0.8f, 0.8f, 1)) << "back to its authored colour";
    EXPECT_EQ(p.currentDemoCharacter->name(), "demo");
    p.erasingMode();
    p.selectTroop(0);
    EXPECT_FALSE(p.erasing);
    EXPECT_EQ(p.eraseButton->color, engine::Color(1, 1, 1, 1)) << "white, not the authored colour";
}

TEST_F(Placing, ATroopChosenWhileXIsHeldOrThePanelShownAgainLeavesEraseModeAsItLooks) {
    CharacterPlacement& p = placement();
    key("x", true);
    frames(1);
    ASSERT_TRUE(p.erasing);
    // The troop is chosen while "x" is still down, so erase mode ends before the key does. The
    // release that follows must not switch the mode again.
    click(p.characterPanel->child(1));
    EXPECT_FALSE(p.erasing);
    key("x", false);
    frames(1);
    EXPECT_FALSE(p.erasing) << "releasing \"x\" after choosing a troop goes on placing";
    EXPECT_EQ(p.currentDemoCharacter->name(), "demo");

    // Hidden and shown while erasing from the button: the eraser comes back, not a preview.
    p.erasingMode();
    // Hiding the panel removes what follows the pointer but keeps the mode, so showing it again
    // has to rebuild the eraser and not a troop's preview.
    p.showHideLeftPanel();
    frames(1);
    EXPECT_TRUE(p.leftPanelAnimator->getBool("hide panel"));
    EXPECT_FALSE(p.currentDemoCharacter) << "nothing follows the pointer while the panel is hidden";
    p.showHideLeftPanel();
    frames(1);
    EXPECT_TRUE(p.erasing);
    ASSERT_TRUE(p.currentDemoCharacter);
    EXPECT_EQ(p.currentDemoCharacter->name(), "Indicator(Clone)");
    EXPECT_EQ(p.currentDemoCharacter->childCount(), 0u) << "the eraser tile";

    // Hidden and shown while placing: a fresh preview of the selected troop.
    p.erasingMode();
    p.showHideLeftPanel();
    frames(1);
    EXPECT_FALSE(p.currentDemoCharacter);
    p.showHideLeftPanel();
    frames(1);
    EXPECT_FALSE(p.leftPanelAnimator->getBool("hide panel"));
    ASSERT_TRUE(p.currentDemoCharacter);
    EXPECT_EQ(p.currentDemoCharacter->name(), "demo");
    // The second troop, chosen at the start of this test, is still selected after the panel has
    // been hidden and shown twice.
    EXPECT_EQ(p.statsName->text, "Knight Spear");
}

TEST_F(Placing, TheTabsSwapTheirPanelsAndColoursAndTheChosenTabChangesNothing) {
    CharacterPlacement& p = placement();
    const engine::Color white(1, 1, 1, 1), accent = p.levelData->selectedPanelColor;
    auto label = [](engine::Image& tab) { return tab.object().getFirstInChildren<engine::Text>(true)->color; };
    // The chosen tab is white with an accent label and the other is accent with a white label, so
    // both tabs and both labels are checked each time. A swap that recolours only one side fails.
    auto expectMapChosen = [&](bool map, const char* what) {
        EXPECT_EQ(p.characterStats, !map) << what;
        EXPECT_EQ(p.topDownMapPanel->activeSelf(), map) << what;
        EXPECT_EQ(p.characterStatsPanel->activeSelf(), !map) << what;
        EXPECT_EQ(p.topDownButton->color, map ? white : accent) << what;
        EXPECT_EQ(label(*p.topDownButton), map ? accent : white) << what;
        EXPECT_EQ(p.statsButton->color, map ? accent : white) << what;
        EXPECT_EQ(label(*p.statsButton), map ? white : accent) << what;
    };
    expectMapChosen(true, "after the start step");
    click("Canvas/Left Panel/Stats Tab");
    expectMapChosen(false, "stats chosen");
    // A second click on the chosen tab shows that a tab selects its panel and doesn't toggle it.
    click("Canvas/Left Panel/Stats Tab");
    expectMapChosen(false, "stats chosen again");
    click("Canvas/Left Panel/Map Tab");
    expectMapChosen(true, "map chosen");
}

TEST_F(Placing, ATroopIndexOutsideThePanelChangesNothing) {
    CharacterPlacement& p = placement();
    // The panel has two troops, so 2 is the first index past the end. Both calls must ignore it,
    // as well as the negative one, and keep the first troop's outline and stats.
    for (int index : {2, -1, 99}) {
        p.selectTroop(index);
        p.setStats(index);
    }
    EXPECT_EQ(p.selected, 0);
    EXPECT_EQ(p.statsName->text, "Knight Sword");
    EXPECT_TRUE(p.characterPanel->child(0).get<engine::Outline>()->enabled());
}
