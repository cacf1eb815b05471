#pragma once
// The hit points of an object that creeps attack: a castle part or a tower's base. At 0 the
// object is marked "Castle_Destroyed" (creeps attacking it walk on) and removed at the end of
// the frame.

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class TowerHP : public engine::Behaviour {
public:
    int CastleHp = 20;  ///< hit points

    void onFrame() override;
    /// Takes `DMG_2count` hit points.
    void Dmg_2(int DMG_2count) { CastleHp -= DMG_2count; }

    static void describe(engine::Fields<TowerHP>& f);
};

}  // namespace game
