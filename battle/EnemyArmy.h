#pragma once
// The enemy army of a level scene: spawns the level's formation cell by cell in front of its
// own position, each unit frozen at once, and wakes them all when the battle starts.

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class CharacterPlacement;
struct LevelData;

class EnemyArmy : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::Object>> spawnedEnemies;  ///< in spawn order

    void onStart() override;
    /// Spawns one unit on the first ground below `position`, facing world +x.
    void spawnNew(const glm::vec3& position, const engine::Object& unit);
    /// Wakes every spawned unit; units still to come are woken as they arrive.
    void startEnemies();
    /// True once the spawn routine has visited every cell (or had nothing to spawn).
    bool finishedSpawning() const { return finished_; }

    static void describe(engine::Fields<EnemyArmy>& f);

private:
    engine::Routine spawnEnemies(int levelIndex);

    std::shared_ptr<LevelData> levelData;
    engine::Ref<CharacterPlacement> characterPlacement;
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace game
