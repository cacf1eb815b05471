/*
 * Marks and removes an object whose hit points are used up.
 */
#include "castle/TowerHP.h"

#include "engine/core/Engine.h"

namespace game {

void TowerHP::describe(engine::Fields<TowerHP>& f) {
    f.field("CastleHp", &TowerHP::CastleHp);
    f.op("Dmg_2", &TowerHP::Dmg_2);
}

void TowerHP::onFrame() {
    if (CastleHp > 0) return;
    // Set before the removal, so creeps that still find the object see that it fell.
    object().setTag("Castle_Destroyed");
    engine::destroy(object());
}

}  // namespace game
