#pragma once
// The central behaviour of a level scene: level set-up, the placement grid, placing and erasing
// units against the coin budget, the troop panel and preview character, battle start, progress
// and end, and freezing and waking units. One class in several source files, one per concern:
//   CharacterPlacement.cpp           set-up (creation and start steps), registration
//   CharacterPlacementGrid.cpp       the grid: pointer positions, cells, border, grid view
//   CharacterPlacementPlacing.cpp    placing, erasing, rotating, coins; the input half of the tick
//   CharacterPlacementTroopPanel.cpp troop buttons, preview character, stats, tabs
//   CharacterPlacementBattle.cpp     battle start, progress, end, speed, next level
//   CharacterPlacementFreezing.cpp   freezing and waking units

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/anim/Animator.h"
#include "engine/core/Fields.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "placement/LevelData.h"
#include "placement/UnitFreezer.h"

namespace game {

class CharacterPlacement : public engine::Behaviour {
public:
    static engine::Ref<CharacterPlacement> instance;

    // ---- set by the scene author ----
    engine::Ref<engine::Animator> leftPanelAnimator;  ///< troop panel; bool "hide panel"
    engine::Ref<engine::Animator> buttonsAnimator;    ///< placement buttons; bool "hide"
    engine::Ref<engine::Animator> gamePanel;          ///< battle panel; bool "show"
    engine::Ref<engine::Animator> grid;               ///< grid view; bool "show"
    engine::Ref<engine::Animator> transition;         ///< fade overlay; trigger "fade"
    engine::Ref<engine::Animator> cameraAnimator;     ///< camera; trigger "shake"
    engine::Ref<engine::Object>   characterPanel;     ///< parent of the troop buttons
    engine::Ref<engine::Object>   button;             ///< troop button template
    engine::Ref<engine::Object>   indicator;          ///< indicator tile template "Indicator"
    engine::Ref<engine::Object>   characterStatsPanel;
    engine::Ref<engine::Object>   topDownMapPanel;
    engine::Ref<engine::Object>   gridCell;           ///< grid cell button template
    engine::Ref<engine::Object>   gridButton;         ///< toggles the grid view
    engine::Ref<engine::Image>    eraseButton;
    engine::Ref<engine::Image>    statsButton;
    engine::Ref<engine::Image>    topDownButton;
    engine::Ref<engine::Image>    battleIndicator;    ///< fill amount = the player's share
    engine::Ref<engine::Text>     statsName, statsDamage, statsHealth, statsRange, statsSpeed;
    engine::Ref<engine::Text>     coinsText;
    engine::Ref<engine::Text>     levelInfo;
    engine::Ref<engine::Text>     gridButtonText;
    engine::Ref<engine::Dropdown> speedSetting;
    engine::Ref<engine::Object>   gridPanel;          ///< parent of the grid cells (grid layout group)
    engine::Ref<engine::Object>   gridArrow;          ///< arrow marker of the grid view
    std::vector<Troop>            troops;

    // ---- state ----
    int selected = 0;
    engine::Ref<engine::Object> currentDemoCharacter;  ///< preview character, or the eraser tile
    int rotation = -90;                                ///< [Unit: deg] yaw of placed units
    std::vector<engine::Ref<engine::Object>> placedUnits;
    bool erasing = false;
    engine::Color eraseStartColor;
    int coins = 0;
    bool battleStarted = false;
    bool erasingUsingKey = false;
    std::shared_ptr<LevelData> levelData;
    bool characterStats = false;
    glm::vec3 gridCenter{0.f};
    engine::Ref<engine::Object> border;
    bool mobile = false;
    int gridSize = 0;                                  ///< G, cells per side of the placement grid
    bool isSoundClick_Unit_Enable = true;
    engine::Ref<engine::Object> NomalCamera;
    engine::Ref<engine::Object> Mobile_Manager;

    // ---- engine steps ----
    void onCreate() override;
    void onStart() override;
    void onFrame() override;
    void onDestroy() override;

    // ---- the grid ----
    glm::vec3 getPosition();
    void gridClick(int clickedIndex, engine::Object& cell);
    void showGrid();

    // ---- placing, erasing, rotating ----
    void placeUnit(const glm::vec3& position, bool placingGridCell);
    void eraseUnit(const glm::vec3& position, bool clearing, bool erasingGridCell);
    engine::Object* unitsInRange(const glm::vec3& position);
    void updateRotation(engine::Object& unit);
    void erasingMode();
    engine::Object& newTile(const engine::Color& color);
    void clear();
    void Vel_MoreCoin(int _amount);

    // ---- troop panel and preview ----
    void selectTroop(int index);
    void changeDemo();
    void setStats(int index);
    void switchPanelContent(bool statsButtonActive);
    void showHideLeftPanel();

    // ---- battle ----
    void startBattle();
    void endGame();
    engine::Routine openLevel();
    void menu();
    void setSpeed();

    // ---- freezing and waking ----
    void disableUnit(engine::Object& unit);
    void enableUnit(engine::Object& unit);

    static void describe(engine::Fields<CharacterPlacement>& f);

    /// The grid geometry, exposed for tests and the demo player.
    /// A ground point snapped to odd whole-number x and z (halves of (v − 1)/2 to even).
    static glm::vec3 snapToCell(const glm::vec3& hit);
    glm::vec3 gridIndexToPosition(int index);
    int positionToGridIndex(const glm::vec3& position) const;
    bool withinGrid(const glm::vec3& position) const;
    int currentLevel() const { return level_; }

private:
    void createBorder();
    void initializeGrid();
    bool canPlace(const glm::vec3& position, bool placingGridCell);
    int unitIndex(const engine::Object& unit) const;
    void inputTick();
    void battleTick();
    void setCoins(int value);
    void Vel_Remove_Disable_Troop();
    engine::Routine addCharacterButtons();
    engine::Routine battleUI();
    void Vel_Switch_Camera_When_Battle(bool _isBattle);
    float BattleStatus() const;
    bool enemyArmyComplete() const;
    void setGridCellIcon(const glm::vec3& position, bool shown);

    int  level_ = 0;          ///< the stored level read at creation
    bool leaving_ = false;    ///< the stored level lies past the catalogue: "End screen" is loading
    bool battleBegun_ = false;  ///< set by the one battle start of this level set-up; never cleared
    UnitFreezer freezer_;
};

/// Rounds to the nearest whole number, halves to the even neighbour (2.5 → 2, 3.5 → 4).
float nearestEven(float v);

}  // namespace game
