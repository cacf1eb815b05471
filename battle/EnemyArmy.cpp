/*
 * Lays out a level's formation over time, in a routine that pauses after each occupied cell, so
 * the battle can begin while units are still arriving. The start step reads the level number from
 * the preferences and launches the routine, which hands each cell's template to spawnNew. The flag
 * started_ joins the two sides: startEnemies wakes the units listed so far, and spawnNew wakes the
 * later ones itself.
 */
#include "battle/EnemyArmy.h"

#include <limits>

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/PrefStore.h"
#include "placement/CharacterPlacement.h"
#include "placement/LevelData.h"

namespace game {

void EnemyArmy::describe(engine::Fields<EnemyArmy>& f) {
    f.field("spawnedEnemies", &EnemyArmy::spawnedEnemies);
    f.op("startEnemies", &EnemyArmy::startEnemies);
}

void EnemyArmy::onStart() {
    levelData = LevelData::load();
    const int level = engine::prefs().getInt("level", 0);
    characterPlacement = engine::Engine::get().findObjectOfType<CharacterPlacement>();
    // Without level data, or with a level out of range, spawning counts as finished at once.
    if (levelData && level >= 0 && level < int(levelData->levels.size())) startRoutine(spawnEnemies(level));
    else finished_ = true;
}

engine::Routine EnemyArmy::spawnEnemies(int levelIndex) {
    const int levelGridSize = levelData->levels[size_t(levelIndex)].gridSize;
    const int sizeGrid = 2;
    const glm::vec3 p = transform().position();
    // The corner with the highest x and z, from which cells step down by 2: with N = 4 and p.x = 0
    // the rows stand at x = 4, 2, 0, -2.
    const glm::vec3 startPosition(p.x + float(levelGridSize) * 0.5f * float(sizeGrid), 100.f,
                                  p.z + float(levelGridSize) * 0.5f * float(sizeGrid));
    int currentPosition = 0;
    for (int x = 0; x < levelGridSize; ++x) {
        for (int z = 0; z < levelGridSize; ++z) {
            const glm::vec3 cell(startPosition.x - float(x * sizeGrid), 100.f, startPosition.z - float(z * sizeGrid));
            // The catalogue may be shorter than N × N: missing entries are empty cells.
            const auto& units = levelData->levels[size_t(levelIndex)].units;
            const engine::Object* unit = size_t(currentPosition) < units.size() ? units[size_t(currentPosition)].get() : nullptr;
            if (unit) {
                spawnNew(cell, *unit);
                co_await engine::wait(levelData->spawnDelay);
            }
            // Empty cells advance it too, so it stays x * N + z.
            ++currentPosition;
        }
    }
    finished_ = true;
}

void EnemyArmy::spawnNew(const glm::vec3& position, const engine::Object& unit) {
    engine::RaycastHit hit;
    // With no ground below, the unit is skipped and never listed.
    if (!engine::Physics::raycast({position, {0, -1, 0}}, hit, std::numeric_limits<float>::infinity())) return;
    engine::Object& spawned = engine::instantiate(unit, hit.point, engine::quatFromEuler({0, 90, 0}));
    spawnedEnemies.push_back(engine::Ref<engine::Object>(spawned));
    if (!characterPlacement) return;
    characterPlacement->disableUnit(spawned);
    if (started_) characterPlacement->enableUnit(spawned);  // the battle is already on
}

void EnemyArmy::startEnemies() {
    started_ = true;
    if (!characterPlacement) return;
    for (const auto& e : spawnedEnemies)
        if (e) characterPlacement->enableUnit(*e);
}

}  // namespace game
