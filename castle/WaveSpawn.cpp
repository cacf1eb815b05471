/*
 * Spawns one wave of creeps on a repeating timer and hands each its path. SpawnEnemy counts the
 * calls, and onFrame stops the timer when the count equals WaveSize.
 */
#include "castle/WaveSpawn.h"

#include "castle/Enemy.h"
#include "engine/core/Engine.h"

namespace game {

void WaveSpawn::describe(engine::Fields<WaveSpawn>& f) {
    f.field("WaveSize", &WaveSpawn::WaveSize).field("EnemyTemplate", &WaveSpawn::EnemyTemplate);
    f.field("EnemyInterval", &WaveSpawn::EnemyInterval).field("spawnPoint", &WaveSpawn::spawnPoint);
    f.field("startTime", &WaveSpawn::startTime).field("WayPoints", &WaveSpawn::WayPoints);
    f.op("SpawnEnemy", &WaveSpawn::SpawnEnemy);
}

// With a startTime of 5 and an EnemyInterval of 2, creeps come at 5, 7 and 9 s.
void WaveSpawn::onStart() { invokeRepeating("SpawnEnemy", startTime, EnemyInterval); }

void WaveSpawn::onFrame() {
    if (enemyCount == WaveSize) cancelInvoke("SpawnEnemy");
}

void WaveSpawn::SpawnEnemy() {
    // Counted before the template test, so a wave without a template still runs to its end.
    ++enemyCount;
    if (!EnemyTemplate) return;
    const glm::vec3 at = spawnPoint ? spawnPoint->transform().position() : transform().position();
    engine::Object& creep = engine::instantiate(*EnemyTemplate, at, glm::quat(1.f, 0.f, 0.f, 0.f));
    if (auto* e = creep.get<Enemy>()) e->waypoints = WayPoints;
}

}  // namespace game
