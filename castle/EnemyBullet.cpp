/*
 * Flies a creep's bullet and ends it in one of two ways: touching its target deals damage, while
 * reaching the last position of a removed target only shows the impact. Both paths set done_
 * first, so just one of them takes effect.
 */
#include "castle/EnemyBullet.h"

#include "castle/Enemy.h"
#include "castle/Steering.h"
#include "castle/TowerHP.h"
#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"

namespace game {

void EnemyBullet::describe(engine::Fields<EnemyBullet>& f) {
    f.field("Speed", &EnemyBullet::Speed).field("target", &EnemyBullet::target);
    f.field("impactParticle", &EnemyBullet::impactParticle).field("impactNormal", &EnemyBullet::impactNormal);
    f.field("twr", &EnemyBullet::twr);
}

void EnemyBullet::onFrame() {
    // Runs before the done_ test, so a bullet that has struck keeps moving until its removal.
    const bool arrived = castle::homingStep(object(), target, lastBulletPosition, Speed, engine::time().frameTime());
    if (!arrived || done_) return;
    done_ = true;
    engine::destroy(object(), i);
    castle::showImpact(impactParticle, transform().position(), impactNormal);
}

void EnemyBullet::onTriggerEnter(engine::Collider& other) {
    // Compares the object itself and not its tag: the bullet passes other castle parts without
    // effect.
    if (done_ || !target || &other.object() != target.get()) return;
    done_ = true;
    // The damage is read from the creep at the hit, so none is dealt if the creep is already gone.
    if (auto* hp = target->get<TowerHP>(); hp && twr) hp->CastleHp -= twr->Creature_Damage;
    engine::destroy(object(), i);
    castle::showImpact(impactParticle, transform().position(), impactNormal, target.get());
}

}  // namespace game
