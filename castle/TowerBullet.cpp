/*
 * Flies a tower's bullet by homingStep and ends it either on contact with its target, with damage,
 * or at the last position of a removed target, without. done_ is shared by both paths and lets
 * only the first one act.
 */
#include "castle/TowerBullet.h"

#include "castle/EnemyHp.h"
#include "castle/Steering.h"
#include "castle/Tower.h"
#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"

namespace game {

void TowerBullet::describe(engine::Fields<TowerBullet>& f) {
    f.field("Speed", &TowerBullet::Speed).field("target", &TowerBullet::target);
    f.field("impactParticle", &TowerBullet::impactParticle).field("impactNormal", &TowerBullet::impactNormal);
    f.field("twr", &TowerBullet::twr);
}

void TowerBullet::onFrame() {
    const bool arrived = castle::homingStep(object(), target, lastBulletPosition, Speed, engine::time().frameTime());
    if (!arrived || done_) return;
    done_ = true;
    engine::destroy(object(), i);
    castle::showImpact(impactParticle, transform().position(), impactNormal);
}

void TowerBullet::onTriggerEnter(engine::Collider& other) {
    // Other creep bodies in the way are ignored; only the object aimed at can be hit.
    if (done_ || !target || &other.object() != target.get()) return;
    done_ = true;
    // Uses the tower's dmg at the moment of the hit; a tower removed meanwhile deals none.
    if (auto* hp = target->get<EnemyHp>(); hp && twr) hp->EnemyHP -= twr->dmg;
    engine::destroy(object(), i);
    // Placed at the body's position, not the bullet's, and made a child of the body.
    castle::showImpact(impactParticle, target->transform().position(), impactNormal, target.get());
}

}  // namespace game
