/*
 * Binds the level catalogue and its records to named data fields, checks their values and loads
 * the result. The describe methods fix the key for each member, so renaming a key cuts it off from
 * existing data. The check methods stop at the first bad value and report it through failAt, which
 * ties the reason to its field. load returns null on failure, so callers such as openLevel have to
 * test the pointer before using it.
 */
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

namespace {
// "level 4" for the record at "/levels/3": what a designer counts.
std::string levelName(const engine::ReadContext& ctx) {
    // Takes the text after the last slash as a zero-based index. A path without a slash, or with
    // anything but digits at the end, falls back to "a level".
    const size_t slash = ctx.path.rfind('/');
    const std::string index = slash == std::string::npos ? "" : ctx.path.substr(slash + 1);
    // At most 9 digits reach std::stoi: 999999999 plus 1 still fits a 32-bit int, so the
    // conversion cannot throw or overflow.
    if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos || index.size() > 9)
        return "a level";
    return "level " + std::to_string(std::stoi(index) + 1);
}

// The failure is raised inside the callback, so that it happens while the context is at the named
// field; the callback's result is passed on for check to return.
bool failAt(engine::ReadContext& ctx, const char* field, const std::string& reason) {
    return ctx.at(field, [&] { return ctx.fail(reason); });
}
}  // namespace

// The side length is checked first because the cell count is computed from it; within the limit
// the product is at most 10,000.
bool EnemyArmyLevel::check(engine::ReadContext& ctx) const {
    const std::string level = levelName(ctx);
    if (gridSize < 1 || gridSize > kMaxFormationSize)
        return failAt(ctx, "gridSize", level + ": the formation has 1 to " + std::to_string(kMaxFormationSize) +
                                           " cells per side (found " + std::to_string(gridSize) + ")");
    const size_t cells = size_t(gridSize) * size_t(gridSize);
    // Fewer units than cells are accepted: a side of 3 allows 0 to 9 entries, and 10 are refused.
    if (units.size() > cells)
        return failAt(ctx, "units", level + ": " + std::to_string(units.size()) + " units for " +
                                        std::to_string(cells) + " cells (gridSize × gridSize)");
    if (playerCoins < 0) return failAt(ctx, "playerCoins", level + ": the coin budget is 0 or more");
    if (scene.empty()) return failAt(ctx, "scene", level + ": expected the name of the scene that plays it");
    return true;
}

// gridSize here is half the side of the placement grid, unlike the formation's gridSize, which is
// the full side.
bool LevelData::check(engine::ReadContext& ctx) const {
    if (gridSize < 1 || gridSize > kMaxPlacementHalf)
        return failAt(ctx, "gridSize", "half the placement grid's side is 1 to " + std::to_string(kMaxPlacementHalf) +
                                           " cells (found " + std::to_string(gridSize) + ")");
    // Written as a negated range so that NaN is refused too: its comparisons are false, and "below
    // 0 or above 60" would let it through. The other float checks use the same form.
    if (!(spawnDelay >= 0.f && spawnDelay <= 60.f)) return failAt(ctx, "spawnDelay", "expected 0 to 60 seconds");
    if (!(checkRange >= 0.f)) return failAt(ctx, "checkRange", "expected a distance of 0 or more");
    if (placeRange <= 0) return failAt(ctx, "placeRange", "expected a distance of more than 0");
    // Up to one full turn either way; negative steps turn the unit the other way and 0 is allowed.
    if (rotationStep < -360 || rotationStep > 360) return failAt(ctx, "rotationStep", "expected -360 to 360 degrees");
    if (!(buttonEffectTime >= 0.f)) return failAt(ctx, "buttonEffectTime", "expected 0 seconds or more");
    if (!(demoCharacterAlpha >= 0.f && demoCharacterAlpha <= 1.f))
        return failAt(ctx, "demoCharacterAlpha", "expected an alpha of 0 to 1");
    return true;
}

std::shared_ptr<LevelData> LevelData::load() {
    // Taken before loading, so that any error logged meanwhile shows as a difference and the
    // general message below is not added to a more exact one.
    const int errorsBefore = engine::Log::errorCount();
    auto data = engine::Resources::load<LevelData>("Level data");
    // A malformed catalogue has said why; a missing one, or one of another type, says it here.
    if (!data && engine::Log::errorCount() == errorsBefore)
        engine::logError("resources/Level data.json: the level catalogue \"Level data\" (type LevelData) is missing");
    return data;
}

}  // namespace game
