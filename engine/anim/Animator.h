#pragma once
// The animation state machine of a scene object. It runs its controller's states and
// transitions on named parameters, plays each state's clip on the object and its children, and
// fires the clip's events on the object's behaviours. Updated once per frame, with the scaled
// frame time, after the frame ticks (see AnimationSystem).

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorBinding.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {

class Object;
struct PendingAnimationEvent;

class Animator final : public Component {
public:
    float speed = 1.f;           ///< [Limit: >= 0] multiplies the speed of every state
    bool  unscaledTime = false;  ///< advance with the real frame time (menus that move while paused)

    const std::shared_ptr<AnimatorController>& controller() const { return controller_; }
    /// Sets the state machine: parameters take their defaults, the default state begins.
    void setController(std::shared_ptr<AnimatorController> controller);

    // Parameters by name. An unknown name, or one of another kind, logs an error line (once per
    // name and animator) and reads as false / 0. Values survive deactivation.
    void  setBool(std::string_view name, bool value);
    bool  getBool(std::string_view name) const;      ///< bools and triggers
    void  setTrigger(std::string_view name);         ///< stays set until a transition consumes it
    void  resetTrigger(std::string_view name);
    void  setInteger(std::string_view name, int value);
    int   getInteger(std::string_view name) const;
    void  setFloat(std::string_view name, float value);
    float getFloat(std::string_view name) const;
    bool  hasParameter(std::string_view name) const;
    /// Parameters by handle, for code that reads or writes one every tick: the handle is the
    /// parameter's place in the controller (-1 when it has none of that name); a handle that
    /// does not fit the controller reads as false and is not written.
    int   parameterId(std::string_view name) const;
    void  setBool(int id, bool value);
    bool  getBool(int id) const;

    /// Switches straight to a state at `normalizedTime`; an unknown name logs an error line.
    void  play(std::string_view stateName, float normalizedTime = 0.f);
    /// Time in the current state in cycles of its clip; grows past 1 on a looping state.
    float normalizedTime() const { return float(time_); }
    const std::string& currentStateName() const;     ///< empty without a controller
    bool  isInState(std::string_view stateName) const { return currentStateName() == stateName; }

    /// Finds the animated children again (after children were added or renamed while live).
    void  rebind();

    /// Every animator on `root` and below, in hierarchy order, only on active objects unless
    /// asked; a type test per component, no casts.
    static std::vector<Animator*> inHierarchy(const Object& root, bool includeInactive = false);

    static void describe(Fields<Animator>& f);

protected:
    void onLiveChanged(bool live) override;

private:
    friend class AnimationSystem;
    int    param(std::string_view name, AnimatorParamType want, bool acceptTrigger) const;
    void   reportOnce(const std::string& message) const;
    void   enter(int state, float normalizedTime);
    void   bind();
    bool   conditionsHold(const AnimatorTransition& t) const;
    void   takeTransition(const AnimatorTransition& t);
    /// One frame: advance, collect crossed events, take at most one transition, pose (unless the
    /// level of detail skips it this frame). True when the pose changed something (a transform,
    /// an active flag, a field).
    bool   update(float dt, std::vector<PendingAnimationEvent>& events, bool skipPose = false);
    bool   pose();
    /// The normalized time after a frame of `dt` in state `st`.
    double advancedTime(const AnimatorState& st, float dt) const {
        return time_ + double(std::max(dt, 0.f)) * std::max(speed, 0.f) * st.speed / st.length();
    }
    /// True when this frame's update would do nothing but move the time on: a state without
    /// transitions and without events still to come (a ragdoll's one-shot clip), whose tracks
    /// (active flags and fields only; transforms are not looked at) already hold this frame's
    /// pose. It reads only what no worker writes while the workers move transforms.
    bool   quiet(float dt) const;
    /// The update of a quiet frame.
    void   advanceQuietly(float dt) { time_ = advancedTime(controller_->states[size_t(state_)], dt); }
    /// True when a quiet animator stays quiet for every frame to come, whatever the time: a
    /// one-shot clip held at its end, in a state it cannot leave by itself. Only a new state
    /// (`play`, a new controller), a new binding or a change of a target's active flag from
    /// outside can change that; the flags' objects are marked to report their changes.
    bool   settle();
    /// True when every track of every state moves a transform (no active flags, no fields): such
    /// an animator touches nothing outside its own hierarchy and can be updated on a worker.
    bool   movesOnlyTransforms();
    /// After the bindings or the controller changed: what the system knows of them is stale.
    void   bindingsChanged();
    /// Points `current_` at the bindings of the current state (after a bind or a state change).
    void   selectBindings();
    // The update loop asks for what an animator will read a few animators ahead, so that the
    // memory of many animators is on its way at once instead of one miss after another.
    void   prefetchSelf() const;      ///< what an update reads of the animator itself
    void   prefetchBindings() const;  ///< the current state's binding list
    void   prefetchTargets() const;   ///< the transforms that list poses (the list itself arrived)

    // What the update reads first, close together.
    AnimatorBinding* current_ = nullptr;  ///< the current state's bindings, or null
    size_t currentCount_ = 0;
    int8_t transformsOnly_ = -1;            ///< movesOnlyTransforms, -1 until worked out after a bind
    bool   fresh_ = true;                   ///< events at the state's very start still to fire
    bool   settled_ = false;                ///< the system holds it at rest (see `settle`)
    int    state_ = 0;
    double time_ = 0;                       ///< normalized time in the current state
    std::shared_ptr<AnimatorController> controller_;
    /// Parameter values, the first few inside the animator: the transitions read them every
    /// frame, and a list of their own would cost every animator a visit to another place.
    class Values {
    public:
        void clear() { size_ = 0; more_.clear(); }
        void push_back(double v) { if (size_ < kept) near_[size_] = v; else more_.push_back(v); ++size_; }
        size_t size() const { return size_; }
        double& operator[](size_t i) { return i < kept ? near_[i] : more_[i - kept]; }
        double operator[](size_t i) const { return i < kept ? near_[i] : more_[i - kept]; }

    private:
        static constexpr size_t kept = 6;
        double near_[kept] = {};
        std::vector<double> more_;
        size_t size_ = 0;
    };
    Values values_;                         ///< one per parameter
    std::vector<std::vector<AnimatorBinding>> bindings_;  ///< per state
    bool   playedAsleep_ = false;           ///< `play` chose the state to start with when going live
    size_t systemSlot_ = SIZE_MAX;          ///< position in the animation system's list
    mutable std::vector<std::string> reported_;
};

}  // namespace engine

/* Content: {"type": "Animator", "controller": "Unit", "speed": 1, "unscaledTime": false}.
 * Going live (enabled on an active object of the running scene) the animator starts its
 * default state (or the state `play` chose while it was not live) and resolves its tracks'
 * children once; a track whose child or field is missing logs an error line naming the clip's
 * file and track, and is skipped. A frame: the current state advances by
 * dt × speed × state speed / clip length; events whose time was crossed are queued; then the
 * first transition whose conditions hold (from any state first, then from the current one)
 * is taken, starting its state at time 0; then the pose of the current state is applied.
 * Queued events call their operation on every behaviour of the animator's object that has
 * it (enabled or not), after all animators have updated. Field tracks set their value through
 * the field registry (a property's setter runs) whenever the sampled value changed, so any
 * registered bool, number, vector or colour field can be animated, UI fields included.
 */
