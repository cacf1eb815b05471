#include "placement/LevelData.h"

#include "engine/core/Assets.h"

namespace game {

void EnemyArmyLevel::describe(engine::Fields<EnemyArmyLevel>& f) {
    f.field("gridSize", &EnemyArmyLevel::gridSize).field("units", &EnemyArmyLevel::units);
    f.field("playerCoins", &EnemyArmyLevel::playerCoins).field("scene", &EnemyArmyLevel::scene);
}

void Troop::describe(engine::Fields<Troop>& f) {
    f.field("isEnable", &Troop::isEnable).field("deployableTroops", &Troop::deployableTroops);
    f.field("troopCosts", &Troop::troopCosts).field("buttonImage", &Troop::buttonImage);
    f.field("button", &Troop::button);
}

void LevelData::describe(engine::Fields<LevelData>& f) {
    f.field("levels", &LevelData::levels).field("armyToEdit", &LevelData::armyToEdit);
    f.field("customEnemyImages", &LevelData::customEnemyImages).field("customImages", &LevelData::customImages);
    f.field("spawnDelay", &LevelData::spawnDelay).field("grid", &LevelData::grid);
    f.field("buttonHighlight", &LevelData::buttonHighlight).field("tileColor", &LevelData::tileColor);
    f.field("invalidPosition", &LevelData::invalidPosition).field("removeColor", &LevelData::removeColor);
    f.field("eraseButtonColor", &LevelData::eraseButtonColor);
    f.field("selectedPanelColor", &LevelData::selectedPanelColor).field("borderColor", &LevelData::borderColor);
    f.field("demoCharacterAlpha", &LevelData::demoCharacterAlpha);
    f.field("buttonEffectTime", &LevelData::buttonEffectTime).field("checkRange", &LevelData::checkRange);
    f.field("rotationStep", &LevelData::rotationStep).field("placeRange", &LevelData::placeRange);
    f.field("gridSize", &LevelData::gridSize).field("snappingKey", &LevelData::snappingKey);
    f.field("spreadUnits", &LevelData::spreadUnits);
}

std::shared_ptr<LevelData> LevelData::load() { return engine::Resources::load<LevelData>("Level data"); }

}  // namespace game
