/*
 * Gives a tower one target at a time. lockE turns away further bodies from the first entry until
 * the locked one dies, leaves or is removed.
 */
#include "castle/TowerTrigger.h"

#include "castle/Tower.h"
#include "engine/physics/Collider.h"

namespace game {

void TowerTrigger::describe(engine::Fields<TowerTrigger>& f) {
    f.field("twr", &TowerTrigger::twr).field("lockE", &TowerTrigger::lockE).field("curTarget", &TowerTrigger::curTarget);
}

void TowerTrigger::onTriggerEnter(engine::Collider& other) {
    if (!other.object().compareTag("enemyBug") || lockE) return;
    if (twr) twr->target = &other.object();
    curTarget = &other.object();
    lockE = true;
}

void TowerTrigger::onFrame() {
    // curTarget is kept after a death, so this repeats each frame until another body is locked or
    // the dead one is removed.
    if (curTarget && curTarget->compareTag("Dead")) {
        lockE = false;
        if (twr) twr->target = nullptr;
    }
    if (!curTarget) lockE = false;
}

void TowerTrigger::onTriggerExit(engine::Collider& other) {
    // Another body leaving must not release the locked one.
    if (!other.object().compareTag("enemyBug") || &other.object() != curTarget.get()) return;
    lockE = false;
    if (twr) twr->target = nullptr;
}

}  // namespace game
