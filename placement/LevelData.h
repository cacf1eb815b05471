#pragma once
// The level catalogue "Level data" and its records: the levels in play order with their enemy
// formations and coin budgets, and the tuning and colours of the placement screen.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "engine/input/KeyName.h"
#include "engine/ui/Sprite.h"

namespace game {

/// One level: its enemy formation, the player's coins and the scene that plays it.
struct EnemyArmyLevel {
    int gridSize = 0;                          ///< N, cells per side of the enemy formation
    std::vector<engine::Ref<engine::Object>> units;  ///< template per cell, N × N, empty entries allowed
    int playerCoins = 0;
    std::string scene;                         ///< the scene's name, also the level title's second half

    static void describe(engine::Fields<EnemyArmyLevel>& f);
    bool check(engine::ReadContext& ctx) const;
};

/// One kind of unit the player can buy in a level scene.
struct Troop {
    bool isEnable = true;
    engine::Ref<engine::Object> deployableTroops;  ///< the unit template; its name names the troop
    int troopCosts = 0;
    std::shared_ptr<engine::Sprite> buttonImage;
    engine::Ref<engine::Object> button;            ///< made by the troop panel, not authored

    static void describe(engine::Fields<Troop>& f);
};

// Limits of what the game can hold, checked when the catalogue loads. Generous: a formation of
// 100 × 100 cells of 2 m (10,000 units on 200 m) and a placement grid of 200 × 200 cells.
constexpr int kMaxFormationSize = 100;  ///< [Limit: 1 … 100] cells per side of an enemy formation
constexpr int kMaxPlacementHalf = 100;  ///< [Limit: 1 … 100] half the cells per side of the placement grid

struct LevelData {
    std::vector<EnemyArmyLevel> levels;
    int armyToEdit = 0;                  ///< authoring value, never read
    std::vector<std::string> customEnemyImages;  ///< authoring value, never read
    bool customImages = false;           ///< authoring value, never read
    float spawnDelay = 0.1f;             ///< [Unit: s] pause after each spawned enemy
    bool grid = true;
    engine::Color buttonHighlight{1, 0.85f, 0.2f, 1};
    engine::Color tileColor{0.2f, 0.9f, 0.3f, 0.6f};
    engine::Color invalidPosition{0.9f, 0.2f, 0.2f, 0.6f};
    engine::Color removeColor{0.9f, 0.5f, 0.1f, 0.6f};
    engine::Color eraseButtonColor{0.9f, 0.3f, 0.3f, 1};
    engine::Color selectedPanelColor{0.2f, 0.45f, 0.8f, 1};
    engine::Color borderColor{1, 1, 1, 0.8f};
    float demoCharacterAlpha = 0.5f;
    float buttonEffectTime = 1.f;        ///< [Unit: s]
    float checkRange = 1.5f;             ///< [Unit: m]
    int rotationStep = 45;               ///< [Unit: deg]
    int placeRange = 60;                 ///< [Unit: m]
    int gridSize = 5;                    ///< half the cells per side of the placement grid
    engine::KeyName snappingKey = *engine::KeyName::parse("shift");
    bool spreadUnits = false;

    static void describe(engine::Fields<LevelData>& f);
    bool check(engine::ReadContext& ctx) const;
    /// Loads the shared catalogue "Level data"; null, with an error line, when it is missing,
    /// malformed or of another type.
    static std::shared_ptr<LevelData> load();
};

}  // namespace game
