#pragma once
// A creep's homing bullet. It flies at the castle object its creep attacks; on touching it the
// castle's TowerHP loses the creep's `Creature_Damage` and an impact effect plays where the
// bullet struck. When the castle is removed in flight it flies on to the castle's last
// position, shows its impact there and vanishes without damage.

#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class Enemy;

class EnemyBullet : public engine::Behaviour {
public:
    float Speed = 0.f;                            ///< [Unit: m/s]
    engine::Ref<engine::Object> target;           ///< set by the creep at the shot
    engine::Ref<engine::Object> impactParticle;   ///< template of the impact effect
    glm::vec3 impactNormal{0.f};                  ///< the impact effect's up axis is turned onto it
    engine::Ref<Enemy> twr;                       ///< the creep that fired it

    void onFrame() override;
    void onTriggerEnter(engine::Collider& other) override;

    static void describe(engine::Fields<EnemyBullet>& f);

private:
    glm::vec3 lastBulletPosition{0.f};  ///< the target's last known position
    float i = 0.05f;                    ///< [Unit: s] from impact to removal
    bool  done_ = false;                ///< hit or arrived: damage and impact happen once
};

}  // namespace game
