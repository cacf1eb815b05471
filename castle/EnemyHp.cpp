/*
 * Tags a creep's body "Dead" once its hit points are 0 or less, however they were taken.
 */
#include "castle/EnemyHp.h"

namespace game {

void EnemyHp::describe(engine::Fields<EnemyHp>& f) {
    f.field("EnemyHP", &EnemyHp::EnemyHP);
    f.op("Dmg", &EnemyHp::Dmg);
}

void EnemyHp::onFrame() {
    if (EnemyHP <= 0 && !object().compareTag("Dead")) object().setTag("Dead");
}

}  // namespace game
