#pragma once
// Small motion helpers shared by the castle defence behaviours: straight moves that never
// overshoot, turns about the vertical only, and the homing flight of their projectiles and
// their impact effects.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace game::castle {

/// `from` moved toward `to` by at most `maxStep` metres; exactly `to` once within reach.
glm::vec3 moveTowards(const glm::vec3& from, const glm::vec3& to, float maxStep);
/// The rotation whose forward (+Z) runs along the horizontal part of `direction`, world up as
/// up; `fallback` when the direction has no horizontal part.
glm::quat flatLookRotation(const glm::vec3& direction, const glm::quat& fallback);
/// The rotation that turns the up axis (+Y) onto `normal`; none for a zero normal.
glm::quat upOnto(const glm::vec3& normal);

/// One frame of a homing projectile: while `target` exists it flies at it (facing it) and
/// remembers its position in `lastTargetPosition`; once the target is gone it flies on to that
/// point. True when the target is gone and the projectile has reached the point.
bool homingStep(engine::Object& projectile, const engine::Ref<engine::Object>& target,
                glm::vec3& lastTargetPosition, float speed, float frameTime);

/// A projectile's impact effect at `position`, its up axis along `normal`, under `parent` when
/// given; removed after 3 s. Nothing without an effect template.
void showImpact(const engine::Ref<engine::Object>& effect, const glm::vec3& position, const glm::vec3& normal,
                engine::Object* parent = nullptr);

}  // namespace game::castle
