#pragma once
// A defence tower: turns its turret toward the creep its range has locked and, once per
// `shootDelay`, fires a homing bullet at it, or (a catcher) keeps its close attack animation
// running, whose content events call `GetDamage`. When the hit points of its `Towerbug` run
// out it falls: the tower is removed and a debris effect stands at `Towerbug` for 3 s.

#include "engine/anim/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class TowerHP;

class Tower : public engine::Behaviour {
public:
    bool Catcher = false;                          ///< attacks by animation instead of bullets
    engine::Ref<engine::Object> shootElement;      ///< muzzle; bullets start at its position
    engine::Ref<engine::Object> Towerbug;          ///< carries the tower's TowerHP
    engine::Ref<engine::Object> LookAtObj;         ///< the turret part that turns
    engine::Ref<engine::Object> bullet;            ///< template carrying TowerBullet
    engine::Ref<engine::Object> DestroyParticle;   ///< template of the debris effect
    glm::vec3 impactNormal_2{0.f};                 ///< the debris effect's up axis is turned onto it
    engine::Ref<engine::Object> target;            ///< current creep body; written by TowerTrigger
    int   dmg = 10;                                ///< hit points taken per bullet or catcher hit
    float shootDelay = 0.f;                        ///< [Unit: s] one shot cycle
    engine::Ref<engine::Animator> anim_2;          ///< the tower's own; set at the start step
    engine::Ref<TowerHP> TowerHp;                  ///< the TowerHP of Towerbug; set at the start step

    void onStart() override;
    void onFrame() override;

    static void describe(engine::Fields<Tower>& f);

private:
    engine::Routine shoot();
    void StopCatcherAttack();
    void GetDamage();
    void fall();

    bool  isShoot = false;
    float homeY = 0.f;             ///< [Unit: deg] the turret's home yaw
    bool  hadTowerHp_ = false;     ///< the start step found a TowerHP (its loss means the tower fell)
    glm::vec3 towerbugPosition_{0.f};  ///< where Towerbug last stood, for the debris
};

}  // namespace game
