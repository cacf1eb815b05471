#pragma once
// A clip track resolved against one animated object: the target object and, for field tracks,
// the component and its field, found once when the animator goes live. Engine-internal.

#include <memory>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/AnimationTrack.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"

namespace engine {

/// What a field track needs besides its target.
struct AnimatorFieldTarget {
    Ref<Component>   component;
    const FieldInfo* field = nullptr;
    Json             scratch;          ///< the value handed to the field's reader
    bool             integer = false;  ///< the field takes whole numbers
    bool             failed = false;   ///< a field that refused a value is left alone
    glm::vec4        last{0.f};        ///< the value applied last
};

/// One cache line: a pose walks the bindings of every animator every frame.
struct AnimatorBinding {
    const AnimationTrack* track = nullptr;
    Ref<Object>      target;
    /// The target's transform, reached without waiting for the reference's block; only used
    /// once `target` said the target is still there.
    Transform*       targetTransform = nullptr;
    std::unique_ptr<AnimatorFieldTarget> field;  ///< field tracks
    glm::quat        lastRotation{1.f, 0.f, 0.f, 0.f};
    glm::vec3        last{0.f};        ///< rotation tracks: the Euler angles applied last
    bool             hasLast = false;  ///< `last` (or the field's) holds the value applied last
    bool             rotationFixed = false;  ///< normalizing `lastRotation` gives it back, bit for bit

    AnimatorBinding() = default;
    AnimatorBinding(AnimatorBinding&&) = default;
    AnimatorBinding& operator=(AnimatorBinding&&) = default;
    AnimatorBinding(const AnimatorBinding& o)
        : track(o.track), target(o.target), targetTransform(o.targetTransform),
          field(o.field ? std::make_unique<AnimatorFieldTarget>(*o.field) : nullptr),
          lastRotation(o.lastRotation), last(o.last), hasLast(o.hasLast), rotationFixed(o.rotationFixed) {}
    AnimatorBinding& operator=(const AnimatorBinding& o) {
        if (this != &o) *this = AnimatorBinding(o);
        return *this;
    }
};

}  // namespace engine
