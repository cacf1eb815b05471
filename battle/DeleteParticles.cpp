#include "battle/DeleteParticles.h"

#include "engine/core/Engine.h"
#include "engine/physics/RigidBody.h"

namespace game {

void DeleteParticles::onStart() {
    if (object().parent()) object().setParent(nullptr, true);
    engine::destroy(object(), lifetime);
    PushMe();
}

// Upward, tilted at most 45° from the vertical in a random compass direction; the strength does
// not depend on the tilt. Drawn from the run's seeded generator, so seeded runs repeat.
void DeleteParticles::PushMe() {
    const glm::vec3 r = engine::random().insideUnitSphere();
    Force_Direct = {r.x, 1.f, r.z};
    Force_Push = engine::random().range(Force_Push_Min, Force_Push_Max);
    if (auto* body = object().get<engine::RigidBody>())
        body->addForce(glm::normalize(Force_Direct) * Force_Push, engine::ForceMode::Force);
}

}  // namespace game
