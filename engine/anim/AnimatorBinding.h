#pragma once
// A clip track resolved against one animated object: the target object and, for field tracks,
// the component and its field, found once when the animator goes live. Engine-internal.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/AnimationTrack.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"

namespace engine {

struct AnimatorBinding {
    // What every pose reads first, together.
    const AnimationTrack* track = nullptr;
    Ref<Object>      target;
    /// Where the target's reference block and transform were at binding time: only ever
    /// prefetched, never read through (the target may be gone; `target` says whether it is).
    const void*      targetBlock = nullptr;
    const void*      targetTransform = nullptr;
    bool             hasLast = false;
    glm::vec4        last{0.f};        ///< the value applied last
    glm::quat        lastRotation{1.f, 0.f, 0.f, 0.f};
    // Field tracks.
    Ref<Component>   component;
    const FieldInfo* field = nullptr;
    Json             scratch;          ///< the value handed to the field's reader
    bool             integer = false;  ///< the field takes whole numbers
    bool             failed = false;   ///< a field that refused a value is left alone
};

}  // namespace engine
