#pragma once
// One wave of creeps: after `startTime`, one creep every `EnemyInterval` seconds at
// `spawnPoint`, until `WaveSize` have been spawned; every creep of the wave walks `WayPoints`.

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class WaveSpawn : public engine::Behaviour {
public:
    int   WaveSize = 0;                                  ///< creeps in the wave
    engine::Ref<engine::Object> EnemyTemplate;           ///< template carrying Enemy
    float EnemyInterval = 0.f;                           ///< [Unit: s] between two spawns
    engine::Ref<engine::Object> spawnPoint;              ///< where creeps appear
    float startTime = 0.f;                               ///< [Unit: s] before the first spawn
    std::vector<engine::Ref<engine::Object>> WayPoints;  ///< the path handed to every creep

    void onStart() override;
    void onFrame() override;

    int  spawned() const { return enemyCount; }
    /// Every creep of the wave has been spawned.
    bool finished() const { return enemyCount >= WaveSize; }

    static void describe(engine::Fields<WaveSpawn>& f);

private:
    void SpawnEnemy();

    int enemyCount = 0;
};

}  // namespace game
