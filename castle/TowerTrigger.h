#pragma once
// A tower's range, on a trigger collider: locks the tower onto the first creep body (tagged
// "enemyBug") that enters, and lets go when that body leaves, is marked "Dead" or is removed.
// A body already inside is not taken on release; the next one to enter is.

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class Tower;

class TowerTrigger : public engine::Behaviour {
public:
    engine::Ref<Tower> twr;                 ///< the tower it feeds
    bool lockE = false;                     ///< a target is locked
    engine::Ref<engine::Object> curTarget;  ///< the locked creep body

    void onTriggerEnter(engine::Collider& other) override;
    void onFrame() override;
    void onTriggerExit(engine::Collider& other) override;

    static void describe(engine::Fields<TowerTrigger>& f);
};

}  // namespace game
