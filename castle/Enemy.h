#pragma once
// A creep of the castle defence. It walks its wave's way points; touching an object tagged
// "Castle" it stops, faces it and attacks through the events of its attack clip (`Shooting`
// fires a homing bullet, `GetDamage` hits directly). When that castle object is marked
// "Castle_Destroyed", or is simply gone, it walks on at its start speed toward the way point it
// was heading for. With its body's hit points gone it plays its death clip and is removed 5 s
// later.

#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class EnemyHp;

class Enemy : public engine::Behaviour {
public:
    engine::Ref<engine::Object> shootElement;            ///< muzzle; bullets start at its position
    engine::Ref<engine::Object> bullet;                  ///< template carrying EnemyBullet
    engine::Ref<engine::Object> Enemybug;                ///< body object carrying the EnemyHp
    int   Creature_Damage = 10;                          ///< hit points taken from a castle per hit
    float Speed = 0.f;                                   ///< [Unit: m/s] 0 while attacking or dead
    std::vector<engine::Ref<engine::Object>> waypoints;  ///< the path; set by WaveSpawn
    float previous_Speed = 0.f;                          ///< Speed at the start step
    engine::Ref<engine::Animator> anim;                  ///< the creep's own; set at the start step
    engine::Ref<EnemyHp> Enemy_Hp;                       ///< the EnemyHp of Enemybug; set at the start step
    engine::Ref<engine::Object> target;                  ///< the castle being attacked (given to bullets)
    engine::Ref<engine::Object> EnemyTarget;             ///< the castle object being attacked

    void onStart() override;
    void onTriggerEnter(engine::Collider& other) override;
    void onFrame() override;

    int  waypointIndex() const { return curWaypointIndex; }
    bool isDead() const { return dead_; }

    static void describe(engine::Fields<Enemy>& f);

private:
    void Shooting();
    void GetDamage();
    void setBool(const char* name, bool value);

    int  curWaypointIndex = 0;
    bool attacking_ = false;  ///< a castle contact stopped it (its object may vanish unmarked)
    bool dead_ = false;       ///< its removal is scheduled
};

}  // namespace game
