#pragma once
// The box in which units without an opponent wander; no logic of its own.

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class WalkArea : public engine::Behaviour {
public:
    glm::vec3 center{0.f};  ///< [Unit: m] world centre of the box (not relative to the object)
    glm::vec3 area{10.f};   ///< [Unit: m] size of the box along x, y and z

    static void describe(engine::Fields<WalkArea>& f) { f.field("center", &WalkArea::center).field("area", &WalkArea::area); }
};

}  // namespace game
