#pragma once
// A tower's homing bullet. It flies at its target creep body; on touching it the body's
// EnemyHp loses the tower's `dmg` and an impact effect plays on the body. When the target is
// removed in flight it flies on to the target's last position, shows its impact there and
// vanishes without damage.

#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class Tower;

class TowerBullet : public engine::Behaviour {
public:
    float Speed = 0.f;                            ///< [Unit: m/s]
    engine::Ref<engine::Object> target;           ///< set by the tower at the shot
    engine::Ref<engine::Object> impactParticle;   ///< template of the impact effect
    glm::vec3 impactNormal{0.f};                  ///< the impact effect's up axis is turned onto it
    engine::Ref<Tower> twr;                       ///< the tower that fired it

    void onFrame() override;
    void onTriggerEnter(engine::Collider& other) override;

    static void describe(engine::Fields<TowerBullet>& f);

private:
    glm::vec3 lastBulletPosition{0.f};  ///< the target's last known position
    float i = 0.05f;                    ///< [Unit: s] from impact to removal
    bool  done_ = false;                ///< hit or arrived: damage and impact happen once
};

}  // namespace game
