#include "battle/Arrow.h"

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"

namespace game {

void Arrow::describe(engine::Fields<Arrow>& f) {
    f.field("arrowOwner", &Arrow::arrowOwner).field("splinters", &Arrow::splinters);
}

void Arrow::onStart() {
    archerTag = arrowOwner ? arrowOwner->tag() : std::string();
    engine::destroy(object(), lifetime);
}

void Arrow::onLateFrame() {
    if (stuck) return;
    const auto* body = object().get<engine::RigidBody>();
    if (!body || body->isKinematic()) return;
    const glm::vec3 v = body->velocity();
    if (glm::dot(v, v) < 1e-4f) return;
    transform().lookAt(transform().position() + v);
}

void Arrow::onTriggerEnter(engine::Collider& other) {
    // Once stuck, the arrow is part of its unit: later contacts (a unit brushing past, the
    // ground under a fallen one) must not move or remove it.
    if (stuck) return;
    engine::Object& hit = other.object();
    const std::string& tag = hit.tag();
    if ((tag == "Enemy" || tag == "Knight") && tag != archerTag) {
        stuck = true;
        if (auto* body = object().get<engine::RigidBody>()) {
            body->setVelocity(glm::vec3(0.f));
            body->setKinematic(true);
        }
        object().setParent(&hit, true);
        // Out of the contact tests: a stuck arrow touches nothing more.
        for (auto* collider : object().getAll<engine::Collider>()) collider->setEnabled(false);
        if (splinters) engine::instantiate(*splinters, transform().position(), transform().rotation());
        return;
    }
    if (tag == "Battle ground") engine::Engine::get().destroyNow(object());
}

}  // namespace game
