#pragma once
// The ranged attacker's behaviour. Its presence changes how a unit searches and counts
// (archers never spread and are never counted as melee attackers); its shooting comes with
// the archers and arrows of a later build step.

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class Archer : public engine::Behaviour {
public:
    static void describe(engine::Fields<Archer>&) {}
};

}  // namespace game
