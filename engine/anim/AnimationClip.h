#pragma once
// A keyframe clip: tracks that pose the animated object and its children, and events that call
// a named operation on the object's behaviours at a point of each cycle. Loaded by name from
// content/anim/clips/<name>.json, or written inside an animator controller's file.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationTrack.h"
#include "engine/core/Assets.h"
#include "engine/core/Operation.h"

namespace engine {

struct AnimationEvent {
    float       at = 0.f;      ///< [Limit: 0 … 1] normalized time within a cycle
    std::string operation;     ///< named operation called on the object's behaviours
    OpArg       arg;           ///< optional int, float, bool or string argument
    std::string jsonPath;      ///< "/events/0", for messages
};

class AnimationClip : public Asset {
public:
    float length = 1.f;                  ///< [Unit: s] [Limit: > 0] one cycle
    std::vector<AnimationTrack> tracks;
    std::vector<AnimationEvent> events;  ///< sorted by `at`
    std::string file;                    ///< content file it came from ("anim/clips/Walk.json")

    /// Reads a clip object; false with `ctx.fail` naming the JSON path.
    static bool read(AnimationClip& clip, const Json& j, ReadContext& ctx);
    /// content/anim/clips/<name>.json; null with `error` naming the file and item.
    static std::shared_ptr<AnimationClip> loadAsset(std::string_view name, std::string& error);
};

}  // namespace engine

/* Content form:
 *   {"length": 1.0,
 *    "tracks": [ … see AnimationTrack.h … ],
 *    "events": [{"at": 0.9, "call": "Shooting"}, {"at": 0.5, "call": "SetLevel", "arg": 2}]}
 * "length" defaults to the last key time of all tracks, or 1 s when every key sits at 0.
 */
