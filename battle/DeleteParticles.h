#pragma once
// A short-lived piece of debris or effect (bits of armour and wood from a fallen unit, splinters
// where an arrow sticks, stones of a broken tower). At its start step it gets one random upward
// push on its rigid body and schedules its own removal `lifetime` seconds later. A piece that
// comes as a child of what spawned it (a ragdoll) is first set loose in the scene, keeping its
// place, so it flies on its own.

#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class DeleteParticles final : public engine::Behaviour {
public:
    float lifetime = 1.f;  ///< [Unit: s] [Limit: >= 0] from the start step to the piece's removal

    void onStart() override;

    float pushStrength() const { return Force_Push; }           ///< [Unit: N] the last push drawn
    const glm::vec3& pushDirection() const { return Force_Direct; }  ///< before normalization

    static void describe(engine::Fields<DeleteParticles>& f) { f.field("lifetime", &DeleteParticles::lifetime); }

private:
    void PushMe();

    float Force_Push_Max = 1000.f;  ///< [Unit: N]
    float Force_Push_Min = 500.f;   ///< [Unit: N]
    float Force_Push = 0.f;
    glm::vec3 Force_Direct{0.f};
};

}  // namespace game
