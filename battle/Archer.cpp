#include "battle/Archer.h"

#include <cmath>

#include "battle/Arrow.h"
#include "battle/Unit.h"
#include "engine/core/Engine.h"
#include "engine/physics/RigidBody.h"

namespace game {

void Archer::describe(engine::Fields<Archer>& f) {
    f.field("arrow", &Archer::arrow).field("arrowSpawner", &Archer::arrowSpawner);
    f.field("animationArrow", &Archer::animationArrow);
}

glm::vec3 Archer::localForce(float distance, float rise) {
    return {0.f, upPerMetre * distance + upPerRise * rise, forwardPerMetre * distance};
}

void Archer::onStart() { animator = object().get<engine::Animator>(); }

void Archer::onFrame() {
    if (!animator) return;
    const float f = std::fmod(animator->normalizedTime(), 1.f);
    if (animator->getBool("Attacking") && f >= loose && !shooting) startRoutine(shoot());
    if (animationArrow) {
        const bool drawn = f > drawStart && f < loose;
        if (animationArrow->activeSelf() != drawn) animationArrow->setActive(drawn);
    }
}

engine::Routine Archer::shoot() {
    shooting = true;
    if (arrow && arrowSpawner) {
        const engine::Transform& at = arrowSpawner->transform();
        newArrow = &engine::instantiate(*arrow, at.position(), at.rotation());
        if (Arrow* a = newArrow->get<Arrow>()) a->arrowOwner = object();
        addArrowForce = true;
    }
    co_await engine::wait(reload);
    shooting = false;
}

// After every frame tick, so the arrow shot this frame gets its force in the same frame. While
// the target is lost the force waits, and goes to the same arrow once there is a target again.
void Archer::onLateFrame() {
    if (!addArrowForce) return;
    const Unit* unit = object().get<Unit>();
    engine::Object* target = unit ? unit->currentTarget.get() : nullptr;
    if (!target || !newArrow || !arrowSpawner) return;
    const glm::vec3 from = transform().position();
    const glm::vec3 to = target->transform().position();
    shootingForce = glm::distance(from, to);
    const glm::vec3 world = transform().rotation() * localForce(shootingForce, to.y - from.y);
    if (auto* body = newArrow->get<engine::RigidBody>()) body->addForce(world, engine::ForceMode::Force);
    addArrowForce = false;
}

}  // namespace game
