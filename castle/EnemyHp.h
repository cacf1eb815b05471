#pragma once
// The hit points of a creep, held by its body object (`Enemy::Enemybug`, tagged "enemyBug").
// At 0 the body is marked "Dead", which makes towers let go of it.

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class EnemyHp : public engine::Behaviour {
public:
    int EnemyHP = 30;  ///< hit points

    void onFrame() override;
    /// Takes `DMGcount` hit points.
    void Dmg(int DMGcount) { EnemyHP -= DMGcount; }

    static void describe(engine::Fields<EnemyHp>& f);
};

}  // namespace game
