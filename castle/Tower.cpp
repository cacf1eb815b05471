/*
 * Runs a tower: turns its turret, keeps one attack cycle going and removes the tower when its base
 * falls. TowerTrigger writes target from outside, and the turret, the shoot routine and GetDamage
 * all read it. onFrame starts shoot again whenever isShoot shows that the last cycle has ended,
 * with or without a target. The base's position is saved each frame, because the debris may be
 * needed after the base is gone.
 */
#include "castle/Tower.h"

#include <algorithm>

#include "castle/EnemyHp.h"
#include "castle/Steering.h"
#include "castle/TowerBullet.h"
#include "castle/TowerHP.h"
#include "engine/core/Engine.h"

namespace game {

void Tower::describe(engine::Fields<Tower>& f) {
    f.field("Catcher", &Tower::Catcher).field("shootElement", &Tower::shootElement);
    f.field("Towerbug", &Tower::Towerbug).field("LookAtObj", &Tower::LookAtObj).field("bullet", &Tower::bullet);
    f.field("DestroyParticle", &Tower::DestroyParticle).field("impactNormal_2", &Tower::impactNormal_2);
    f.field("target", &Tower::target).field("dmg", &Tower::dmg).field("shootDelay", &Tower::shootDelay);
    f.field("anim_2", &Tower::anim_2).field("TowerHp", &Tower::TowerHp);
    f.op("StopCatcherAttack", &Tower::StopCatcherAttack).op("GetDamage", &Tower::GetDamage);
}

void Tower::onStart() {
    anim_2 = object().get<engine::Animator>();
    if (LookAtObj) homeY = LookAtObj->transform().localEulerAngles().y;
    TowerHp = Towerbug ? Towerbug->get<TowerHP>() : nullptr;
    // Tells a tower that lost its TowerHP from one that never had any; the latter does not fall.
    hadTowerHp_ = TowerHp != nullptr;
    if (Towerbug) towerbugPosition_ = Towerbug->transform().position();
}

void Tower::onFrame() {
    const float dt = engine::time().frameTime();
    if (LookAtObj) {
        engine::Transform& turret = LookAtObj->transform();
        const glm::quat current = turret.rotation();
        if (target) {
            const glm::quat wanted = castle::flatLookRotation(target->transform().position() - turret.position(), current);
            // Turns by a share of the remaining angle: a tenth at a 0.02 s frame. The cap at 1
            // keeps frames longer than 0.2 s from turning past the goal.
            turret.setRotation(glm::slerp(current, wanted, std::min(5.f * dt, 1.f)));
        } else {
            const glm::quat home = engine::quatFromEuler({0.f, homeY, 0.f});
            // The way home is five times slower than the tracking.
            turret.setRotation(glm::slerp(current, home, std::min(dt, 1.f)));
        }
    }

    if (!isShoot) startRoutine(shoot());

    // A catcher drops a dead or missing target here by itself, which also returns its animation to
    // rest.
    if (Catcher && (!target || target->compareTag("Dead"))) StopCatcherAttack();

    if (Towerbug) towerbugPosition_ = Towerbug->transform().position();
    // A Towerbug removed some other way takes the tower with it, as if its hit points ran out.
    const bool fallen = TowerHp ? TowerHp->CastleHp <= 0 : hadTowerHp_;
    // The pending test keeps fall, and with it the debris, from running twice before the tower is
    // really gone.
    if (fallen && !object().removalPending()) fall();
}

void Tower::fall() {
    // Comes before the effect test, so a tower without a debris template is removed as well.
    engine::destroy(object());
    if (!DestroyParticle) return;
    engine::Object& debris = engine::instantiate(*DestroyParticle, towerbugPosition_, castle::upOnto(impactNormal_2));
    engine::destroy(debris, 3.f);
}

engine::Routine Tower::shoot() {
    isShoot = true;
    co_await engine::wait(shootDelay);
    // Tested after the wait: the bullet goes to the creep locked when the delay ends, which may
    // not be the one locked when it began.
    if (target && !Catcher && bullet) {
        const glm::vec3 muzzle = shootElement ? shootElement->transform().position() : transform().position();
        engine::Object& shot = engine::instantiate(*bullet, muzzle, glm::quat(1.f, 0.f, 0.f, 0.f));
        if (auto* b = shot.get<TowerBullet>()) {
            b->target = target;
            b->twr = this;
        }
    }
    if (target && Catcher && anim_2) {
        // Only starts the animation; the hit points are taken in GetDamage.
        anim_2->setBool("Attack", true);
        anim_2->setBool("T_pose", false);
    }
    isShoot = false;
}

void Tower::StopCatcherAttack() {
    // Cleared ahead of the animator test, so the target is dropped even without an animator.
    target = nullptr;
    if (!anim_2) return;
    anim_2->setBool("Attack", false);
    anim_2->setBool("T_pose", true);
}

void Tower::GetDamage() {
    if (!target) return;
    if (auto* hp = target->get<EnemyHp>()) hp->EnemyHP -= dmg;
}

}  // namespace game
