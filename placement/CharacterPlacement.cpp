// CharacterPlacement: level set-up (creation and start steps) and the registry of its fields.

#include "placement/CharacterPlacement.h"

#include "battle/EnemyArmy.h"
#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Camera.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace game {

engine::Ref<CharacterPlacement> CharacterPlacement::instance;

void CharacterPlacement::describe(engine::Fields<CharacterPlacement>& f) {
    using C = CharacterPlacement;
    f.field("leftPanelAnimator", &C::leftPanelAnimator).field("buttonsAnimator", &C::buttonsAnimator);
    f.field("gamePanel", &C::gamePanel).field("grid", &C::grid).field("transition", &C::transition);
    f.field("cameraAnimator", &C::cameraAnimator).field("characterPanel", &C::characterPanel);
    f.field("button", &C::button).field("indicator", &C::indicator);
    f.field("characterStatsPanel", &C::characterStatsPanel).field("topDownMapPanel", &C::topDownMapPanel);
    f.field("gridCell", &C::gridCell).field("gridButton", &C::gridButton).field("eraseButton", &C::eraseButton);
    f.field("statsButton", &C::statsButton).field("topDownButton", &C::topDownButton);
    f.field("battleIndicator", &C::battleIndicator).field("statsName", &C::statsName);
    f.field("statsDamage", &C::statsDamage).field("statsHealth", &C::statsHealth);
    f.field("statsRange", &C::statsRange).field("statsSpeed", &C::statsSpeed).field("coinsText", &C::coinsText);
    f.field("levelInfo", &C::levelInfo).field("gridButtonText", &C::gridButtonText);
    f.field("speedSetting", &C::speedSetting).field("gridPanel", &C::gridPanel).field("gridArrow", &C::gridArrow);
    f.field("troops", &C::troops);
    // State, readable in the state dump.
    f.field("selected", &C::selected).field("currentDemoCharacter", &C::currentDemoCharacter);
    f.field("rotation", &C::rotation).field("placedUnits", &C::placedUnits).field("erasing", &C::erasing);
    f.field("coins", &C::coins).field("battleStarted", &C::battleStarted);
    f.field("erasingUsingKey", &C::erasingUsingKey).field("characterStats", &C::characterStats);
    f.field("gridCenter", &C::gridCenter).field("mobile", &C::mobile).field("gridSize", &C::gridSize);

    f.op("showGrid", &C::showGrid).op("erasingMode", &C::erasingMode);
    f.op("clear", &C::clear).op("Vel_MoreCoin", &C::Vel_MoreCoin).op("selectTroop", &C::selectTroop);
    f.op("switchPanelContent", &C::switchPanelContent).op("showHideLeftPanel", &C::showHideLeftPanel);
    f.op("startBattle", &C::startBattle).op("menu", &C::menu).op("setSpeed", &C::setSpeed);
    f.op("endGame", &C::endGame);
}

// Loads the catalogue first because the grid and level steps below read it. Both early returns set
// leaving_, which keeps onStart and onFrame from running on a half-built level.
void CharacterPlacement::onCreate() {
    instance = this;
    levelData = LevelData::load();
    if (!levelData) {
        engine::logError("CharacterPlacement: the level catalogue \"Level data\" is missing");
        // No scene is loaded in this case; the flag only stops the later steps, which would
        // otherwise use a null levelData.
        leaving_ = true;
        return;
    }

    // Mobile mode: the scene holds an active camera joystick.
    mobile = false;
    for (engine::Component* c : engine::Engine::get().findObjectsOfTypeName("CamJoystick"))
        if (c->enabled()) { mobile = true; break; }
    if (mobile) {
        // Forces the grid on whatever the catalogue says, and has to happen before the
        // levelData->grid test below.
        levelData->grid = true;
        if (gridButtonText) gridButtonText->text = "3D view";
        if (grid) grid->setBool("show", true);
        if (eraseButton) eraseButton->object().setActive(false);
    }

    // Doubling keeps the side even: a catalogue value of 5 gives 10 cells per side. This and
    // gridCenter are set before the grid is built.
    gridSize = levelData->gridSize * 2;

    // The player's grid mirrors the enemy army about x = 0.
    if (EnemyArmy* army = engine::Engine::get().findObjectOfType<EnemyArmy>()) {
        const glm::vec3 p = army->transform().position();
        // Only x changes sign: an army at x = 12 puts the player's centre at x = -12, with the
        // same height and depth.
        gridCenter = {-p.x, p.y, p.z};
    } else {
        // Logged but not fatal: set-up goes on with gridCenter as it was.
        engine::logError("CharacterPlacement: the scene has no EnemyArmy");
    }

    if (levelData->grid) {
        createBorder();
        initializeGrid();
    } else if (gridButton) {
        gridButton->setActive(false);
    }

    level_ = engine::prefs().getInt("level", 0);
    // With 20 levels the valid indices are 0 to 19. Winning the last one makes
    // Vel_MenuManager::Victory store 20, which leads to the end screen here.
    if (level_ < 0 || level_ >= int(levelData->levels.size())) {
        leaving_ = true;
        engine::loadScene("End screen");
        return;
    }
    if (levelInfo)
        levelInfo->text = "Level " + std::to_string(level_ + 1) + " - " + levelData->levels[size_t(level_)].scene;
}

void CharacterPlacement::onStart() {
    // Past this point levelData is set and level_ is a valid index, which the coin lookup below
    // relies on.
    if (leaving_) return;
    // Keeps the button's own colour as it was at the start.
    if (eraseButton) eraseStartColor = eraseButton->color;
    Vel_Remove_Disable_Troop();
    startRoutine(addCharacterButtons());
    // Uses setCoins rather than a plain assignment so that the coin label is filled in as well.
    setCoins(levelData->levels[size_t(level_)].playerCoins);
    characterStats = true;
    switchPanelContent(false);
    if (characterStatsPanel) characterStatsPanel->setActive(false);
    if (topDownMapPanel) topDownMapPanel->setActive(true);
    // Index 0 exists only when the troop list is not empty.
    if (!troops.empty()) setStats(0);
    // Turns off collisions between layers 9 and 10 and within layer 10; these calls leave
    // collisions within layer 9 alone.
    engine::Physics::setLayerCollision(9, 10, false);
    engine::Physics::setLayerCollision(10, 10, false);
    engine::Camera* main = engine::Camera::main();
    // A scene may have no main camera, in which case the reference stays null.
    NomalCamera = main ? &main->object() : nullptr;
    Mobile_Manager = engine::Engine::get().find("Mobile Manager");
}

// The battle half runs first, so input in the same frame meets the state it leaves behind.
void CharacterPlacement::onFrame() {
    if (leaving_) return;
    battleTick();
    inputTick();
}

void CharacterPlacement::onDestroy() {
    // A newer placement may have registered itself before this one is destroyed; clearing without
    // the test would erase that registration.
    if (instance.get() == this) instance = nullptr;
}

// Changes the count and its label together; writing coins directly would leave the old number on
// screen.
void CharacterPlacement::setCoins(int value) {
    coins = value;
    if (coinsText) coinsText->text = std::to_string(coins);
}

}  // namespace game
