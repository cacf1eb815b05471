/*
 * Supplies the geometry and flight steps for the projectiles, creeps and towers. The functions
 * keep no state: homingStep stores the target's last position in a variable its caller owns, and
 * must get the same one each frame.
 */
#include "castle/Steering.h"

#include <cmath>

#include "engine/core/Engine.h"

namespace game::castle {

glm::vec3 moveTowards(const glm::vec3& from, const glm::vec3& to, float maxStep) {
    const glm::vec3 d = to - from;
    const float distance = glm::length(d);
    // With 10 m to go and a step of 3 the result lies 3 m along; with 2 m to go it is the goal
    // itself. The zero test prevents a division by zero below.
    if (distance <= maxStep || distance == 0.f) return to;
    return from + d / distance * maxStep;
}

glm::quat flatLookRotation(const glm::vec3& direction, const glm::quat& fallback) {
    const glm::vec3 flat(direction.x, 0.f, direction.z);
    // A horizontal part shorter than a millionth of a metre gives no usable heading and could not
    // be normalized.
    if (glm::dot(flat, flat) < 1e-12f) return fallback;
    const glm::vec3 f = glm::normalize(flat);
    const glm::vec3 up(0.f, 1.f, 0.f);
    // Both inputs are perpendicular unit vectors, so the result needs no normalizing; a forward of
    // +Z gives +X.
    const glm::vec3 r = glm::cross(up, f);
    return glm::quat_cast(glm::mat3(r, up, f));
}

glm::quat upOnto(const glm::vec3& normal) {
    if (glm::dot(normal, normal) < 1e-12f) return glm::quat(1.f, 0.f, 0.f, 0.f);
    const glm::vec3 up(0.f, 1.f, 0.f);
    const glm::vec3 n = glm::normalize(normal);
    const float c = glm::dot(up, n);
    // For a normal pointing straight down the cross product vanishes and s nears 0, so a half turn
    // about X is returned instead.
    if (c < -0.999999f) return glm::angleAxis(glm::pi<float>(), glm::vec3(1.f, 0.f, 0.f));
    const glm::vec3 axis = glm::cross(up, n);
    // s is twice the cosine of half the angle. For a normal of +X, c is 0 and s about 1.414,
    // giving w 0.707 and z -0.707: a quarter turn about -Z.
    const float s = std::sqrt((1.f + c) * 2.f);
    return glm::normalize(glm::quat(s * 0.5f, axis.x / s, axis.y / s, axis.z / s));
}

bool homingStep(engine::Object& projectile, const engine::Ref<engine::Object>& target,
                glm::vec3& lastTargetPosition, float speed, float frameTime) {
    engine::Transform& t = projectile.transform();
    if (target) {
        const glm::vec3 aim = target->transform().position();
        t.lookAt(aim);
        t.setPosition(moveTowards(t.position(), aim, speed * frameTime));
        lastTargetPosition = aim;
        // Stays false even on top of a living target; the hit is left to the projectile's trigger
        // contact.
        return false;
    }
    t.setPosition(moveTowards(t.position(), lastTargetPosition, speed * frameTime));
    const glm::vec3 left = t.position() - lastTargetPosition;
    return glm::dot(left, left) < 1e-10f;
}

void showImpact(const engine::Ref<engine::Object>& effect, const glm::vec3& position, const glm::vec3& normal,
                engine::Object* parent) {
    if (!effect) return;
    engine::Object& impact = engine::instantiate(*effect, position, upOnto(normal), parent);
    engine::destroy(impact, 3.f);
}

}  // namespace game::castle
