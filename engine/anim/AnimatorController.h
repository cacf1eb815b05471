#pragma once
// The state machine an Animator runs: named parameters, states (each a clip played at a speed,
// looping or not), transitions between them and a default state. Loaded by name from
// content/anim/<name>.json and shared by every animator that names it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Assets.h"

namespace engine {

enum class AnimatorParamType : uint8_t { Bool, Trigger, Int, Float };

struct AnimatorParameter {
    std::string       name;
    AnimatorParamType type = AnimatorParamType::Bool;
    double            defaultValue = 0;  ///< bools and triggers 0 / 1
};

struct AnimatorCondition {
    enum class Test : uint8_t { IsTrue, IsFalse, Greater, Less, Equals, NotEquals };
    int    parameter = 0;        ///< index into the controller's parameters
    Test   test = Test::IsTrue;  ///< triggers: IsTrue (and the trigger is consumed)
    double threshold = 0;
};

struct AnimatorTransition {
    int   to = 0;                 ///< index of the target state
    std::vector<AnimatorCondition> conditions;  ///< all must hold
    float exitTime = -1.f;        ///< [Limit: < 0 none] only once the normalized time reached it
    bool  toSelf = false;         ///< from any state: may restart the current state
};

struct AnimatorState {
    std::string name;
    std::shared_ptr<AnimationClip> clip;  ///< null: an empty state of 1 s
    float speed = 1.f;                    ///< [Limit: >= 0] cycles faster or slower
    bool  loop = false;                   ///< holds its last pose when false
    std::vector<AnimatorTransition> transitions;  ///< checked in order after those from any state
    float length() const { return clip ? clip->length : 1.f; }  ///< [Unit: s]
};

class AnimatorController : public Asset {
public:
    std::vector<AnimatorParameter>  parameters;
    std::vector<AnimatorState>      states;
    std::vector<AnimatorTransition> fromAnyState;  ///< checked first, in order
    int         defaultState = 0;
    std::string file;  ///< "anim/Unit.json", for messages

    int parameterIndex(std::string_view name) const;  ///< -1 when none
    int stateIndex(std::string_view name) const;      ///< -1 when none

    /// Reads a controller document (`ctx.file` names it); false with `ctx.fail`.
    static bool read(AnimatorController& c, const Json& j, ReadContext& ctx);
    /// content/anim/<name>.json; null with `error` naming the file and item.
    static std::shared_ptr<AnimatorController> loadAsset(std::string_view name, std::string& error);
};

}  // namespace engine

/* Content form (content/anim/<name>.json):
 *   {"parameters": {"Start": "bool", "Attacking": {"type": "bool", "default": false},
 *                   "shake": "trigger", "level": "int", "blend": {"type": "float", "default": 0.5}},
 *    "defaultState": "Idle",                         (optional: the first state)
 *    "states": [{"name": "Idle", "clip": "KnightIdle", "loop": true},
 *               {"name": "Attack", "clip": "KnightAttack", "speed": 1.5, "loop": true},
 *               {"name": "Shake", "clip": "Shake"}, {"name": "Empty"}],
 *    "transitions": [
 *      {"from": "Idle", "to": "Attack", "conditions": [{"param": "Attacking", "is": true}]},
 *      {"from": "*", "to": "Shake", "conditions": [{"param": "shake"}], "toSelf": true},
 *      {"from": "Shake", "to": "Idle", "exitTime": 1}],
 *    "clips": {"Shake": { … a clip, see AnimationClip.h … }}}
 * A state's clip is looked up among the file's own "clips" first, then in content/anim/clips/.
 * Conditions: bools {"is": true|false}; triggers no test (taking the transition consumes the
 * trigger); ints and floats {"greater": x} or {"less": x}; ints also {"equals": n} or
 * {"notEquals": n}. A transition needs a condition or an exit time. "from": "*" is any state;
 * such a transition skips the current state unless "toSelf" is true. Transitions are instant.
 */
