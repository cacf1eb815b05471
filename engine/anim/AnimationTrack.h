#pragma once
// One keyframe track of an animation clip: which object it drives (a path below the animated
// object), what it drives there (a transform channel, the active flag, or any registered field
// of a component, such as the colour of an image or the alpha of a panel), and its keys.
//
// Values are up to four numbers (a bool is 0 or 1). Rotations are keyed as Euler degrees
// [pitch, yaw, roll] and interpolated per angle, so a key of 360 spins a full turn.

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Fields.h"

namespace engine {

enum class TrackTarget : uint8_t { LocalPosition, LocalRotation, LocalScale, Active, Field };
enum class Interpolation : uint8_t { Linear, Step, Smooth };

struct AnimationTrack {
    std::string   path;           ///< below the animated object ("Arm/Hand"); empty: the object itself
    TrackTarget   target = TrackTarget::LocalPosition;
    std::string   component;      ///< Field tracks: registered component type name ("Image")
    std::string   field;          ///< Field tracks: registered field name ("color")
    int           width = 3;      ///< [Limit: 0 … 4] numbers per value; 0 for a bool track
    Interpolation interpolation = Interpolation::Linear;  ///< bools always step
    std::vector<float>     times;   ///< [Unit: s] key times, not decreasing; at least one
    std::vector<glm::vec4> values;  ///< one per key; unused lanes 0
    std::string   jsonPath;       ///< where the track sits in its file ("/tracks/2"), for messages

    /// The value at `time` seconds; the first key's value before it, the last's after it.
    glm::vec4 sample(float time) const;
    float     lastKeyTime() const { return times.empty() ? 0.f : times.back(); }

    /// Reads a track from content; false with `ctx.fail` naming the JSON path.
    static bool read(AnimationTrack& track, const Json& j, ReadContext& ctx);
};

}  // namespace engine

/* Content form of a track:
 *   {"path": "Arm", "property": "localRotation", "keys": [[0, [0, 0, 0]], [0.5, [-60, 0, 0]]]}
 *   {"path": "Arrow", "property": "active", "keys": [[0, false], [0.25, true], [0.95, false]]}
 *   {"path": "Panel", "component": "Image", "field": "color", "keys": [[0, "#ffffff00"], [0.3, [1, 1, 1, 1]]]}
 *   {"component": "CanvasGroup", "field": "alpha", "interpolation": "smooth", "keys": [[0, 0], [0.3, 1]]}
 * "property" is one of localPosition, localRotation (alias localEulerAngles), localScale,
 * active; otherwise "component" and "field" name a registered field. A key is [time, value];
 * a value is a bool, a number, a list of 1 … 4 numbers or a colour string "#rrggbb[aa]".
 * "interpolation": linear (default), step, or smooth (eased in and out between keys).
 */
