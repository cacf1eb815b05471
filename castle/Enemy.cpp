/*
 * Moves a creep along its way points, stops it at a castle and lets it die. Contact with a castle
 * sets Speed to 0 and records the castle; the attack itself comes from Shooting and GetDamage,
 * registered as ops. onFrame keeps running the walking code throughout, so Speed alone decides
 * whether the creep moves. It also handles death and the castle's fall, in that order, and gives
 * Speed back only to a living creep.
 */
#include "castle/Enemy.h"

#include "castle/EnemyBullet.h"
#include "castle/EnemyHp.h"
#include "castle/Steering.h"
#include "castle/TowerHP.h"
#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"

namespace game {

void Enemy::describe(engine::Fields<Enemy>& f) {
    f.field("shootElement", &Enemy::shootElement).field("bullet", &Enemy::bullet).field("Enemybug", &Enemy::Enemybug);
    f.field("Creature_Damage", &Enemy::Creature_Damage).field("Speed", &Enemy::Speed).field("waypoints", &Enemy::waypoints);
    f.field("previous_Speed", &Enemy::previous_Speed).field("anim", &Enemy::anim).field("Enemy_Hp", &Enemy::Enemy_Hp);
    f.field("target", &Enemy::target).field("EnemyTarget", &Enemy::EnemyTarget);
    f.op("Shooting", &Enemy::Shooting).op("GetDamage", &Enemy::GetDamage);
}

void Enemy::setBool(const char* name, bool value) {
    if (anim) anim->setBool(name, value);
}

void Enemy::onStart() {
    anim = object().get<engine::Animator>();
    Enemy_Hp = Enemybug ? Enemybug->get<EnemyHp>() : nullptr;
    // This is the speed restored after each castle falls, so a change made to Speed after the
    // start step is lost at that point.
    previous_Speed = Speed;
}

void Enemy::onTriggerEnter(engine::Collider& other) {
    // A dead creep attacks nothing more, or it would get up again when that castle falls.
    if (!other.object().compareTag("Castle") || dead_) return;
    Speed = 0.f;
    EnemyTarget = &other.object();
    target = &other.object();
    attacking_ = true;
    const glm::vec3 castle = other.object().transform().position();
    // Aiming at the castle's position but at the creep's own height turns it about the vertical
    // only, without tilting it.
    transform().lookAt({castle.x, transform().position().y, castle.z});
    setBool("RUN", false);
    setBool("Attack", true);
}

void Enemy::onFrame() {
    const float dt = engine::time().frameTime();
    if (curWaypointIndex < int(waypoints.size())) {
        engine::Object* point = waypoints[size_t(curWaypointIndex)].get();
        if (point) {
            const glm::vec3 goal = point->transform().position();
            // At 3 m/s and a 0.02 s frame the step is 0.06 m. With Speed 0 the creep stays where
            // it is.
            transform().setPosition(castle::moveTowards(transform().position(), goal, Speed * dt));
            // While a castle is under attack the creep keeps facing it instead of its way point.
            if (!EnemyTarget) transform().lookAt(goal);
            // Half a metre counts as reached, so the creep turns to the next point without
            // standing exactly on this one.
            if (glm::distance(transform().position(), goal) < 0.5f) ++curWaypointIndex;
        } else {
            ++curWaypointIndex;  // a removed way point is passed over
        }
    } else {
        // Reached past the last way point, and from the first frame on when the path is empty.
        setBool("Victory", true);
    }

    // Without an EnemyHp this stays false. Once dead_ is set, the branch below runs each frame
    // whatever the hit points say, which holds Speed at 0.
    const bool hpGone = Enemy_Hp && Enemy_Hp->EnemyHP <= 0;
    if (hpGone || dead_) {
        Speed = 0.f;
        // Tested before dead_ is set, so the removal is scheduled once and its 5 s are not started
        // again.
        if (!dead_) engine::destroy(object(), 5.f);
        dead_ = true;
        setBool("Death", true);
    }

    // The castle fell: marked, or already removed when this tick ran after its removal.
    if (attacking_ && (!EnemyTarget || EnemyTarget->compareTag("Castle_Destroyed"))) {
        attacking_ = false;
        setBool("Attack", false);
        setBool("RUN", true);
        // Clearing this lets the creep face its way points again and makes GetDamage do nothing.
        EnemyTarget = nullptr;
        if (!dead_) Speed = previous_Speed;
    }
}

void Enemy::Shooting() {
    // Without a castle the bullet would have no point to fly to.
    if (!bullet || !target) return;
    const glm::vec3 muzzle = shootElement ? shootElement->transform().position() : transform().position();
    engine::Object& shot = engine::instantiate(*bullet, muzzle, glm::quat(1.f, 0.f, 0.f, 0.f));
    if (auto* b = shot.get<EnemyBullet>()) {
        b->target = target;
        b->twr = this;
    }
}

void Enemy::GetDamage() {
    if (!EnemyTarget) return;
    if (auto* hp = EnemyTarget->get<TowerHP>()) hp->CastleHp -= Creature_Damage;
}

}  // namespace game
