#pragma once
// A component of the game. The engine calls its steps at fixed moments of the frame:
//
//   onCreate   once, when its object is first active in a running scene (even if disabled)
//   onEnable   each time it becomes enabled on an active object
//   onStart    once, at the next start pass after its first enable (never inside that call)
//   onPhysicsTick, onFrame, onLateFrame   while enabled on an active object
//   onTriggerEnter / onTriggerExit        physics trigger contacts of its object
//   onDisable  each time it stops being enabled on an active object
//   onDestroy  when it is removed, if it was ever enabled
//
// An object marked for removal gets no further steps (but onDestroy); so a behaviour that
// destroys its own object in its creation step is not enabled, started or ticked.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Operation.h"
#include "engine/core/Routine.h"

namespace engine {

class Collider;

/// The per-frame steps a behaviour type may override, as bits: the engine walks, for each step,
/// only the behaviours whose type overrides it.
enum BehaviourHook : uint8_t { HookPhysicsTick = 1, HookFrame = 2, HookLateFrame = 4, HookAll = 7 };

class Behaviour : public Component {
public:
    ~Behaviour() override;

    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onStart() {}
    virtual void onPhysicsTick() {}
    virtual void onFrame() {}
    virtual void onLateFrame() {}
    virtual void onTriggerEnter(Collider& /*other*/) {}
    virtual void onTriggerExit(Collider& /*other*/) {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    // Timed routines owned by this behaviour.
    /// Runs the routine's code up to its first suspension now; it then belongs to this behaviour.
    RoutineHandle startRoutine(Routine routine);
    void stopRoutine(const RoutineHandle& handle);
    void stopAllRoutines();

    // Named operations of this behaviour's type (see Fields<T>::op).
    /// Calls the named operation now; false (and an error line) when the type has none.
    bool call(std::string_view operation, const OpArg& arg = {});
    /// Calls the operation after `delay` seconds of game time.
    void invoke(std::string_view operation, float delay);
    /// Calls it after `firstDelay`, then every `period` seconds of game time, until cancelled.
    void invokeRepeating(std::string_view operation, float firstDelay, float period);
    /// Cancels pending calls of one operation, or of all when the name is empty.
    void cancelInvoke(std::string_view operation = {});
    bool isInvoking(std::string_view operation = {}) const;

    bool started() const { return started_; }
    bool created() const { return created_; }

private:
    friend class Engine;
    friend class Object;
    friend class Component;
    Routine invokeLoop(std::string operation, float firstDelay, float period);

    std::vector<std::shared_ptr<RoutineState>> routines_;
    bool created_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool enableCalled_ = false;  ///< onEnable ran and onDisable has not yet
    bool everEnabled_ = false;
    size_t tickSlot_[3] = {SIZE_MAX, SIZE_MAX, SIZE_MAX};  ///< position in the engine's list of each step
};

namespace detail {
/// Whether T (or a class between it and Behaviour) declares the step `hook` points at: then
/// `&T::step` has T's (or that class's) type, not Behaviour's. A step T cannot name from here
/// counts as overridden, which only costs a call.
template <class T, class Hook> constexpr bool overrides(Hook) { return !std::is_same_v<Hook, void (Behaviour::*)()>; }
}  // namespace detail

/// The steps of HookPhysicsTick, HookFrame and HookLateFrame that behaviour type T overrides.
template <class T>
constexpr uint8_t overriddenHooks() {
    static_assert(std::is_base_of_v<Behaviour, T>);
    uint8_t hooks = 0;
    if constexpr (requires { &T::onPhysicsTick; }) {
        if (detail::overrides<T>(&T::onPhysicsTick)) hooks |= HookPhysicsTick;
    } else {
        hooks |= HookPhysicsTick;
    }
    if constexpr (requires { &T::onFrame; }) {
        if (detail::overrides<T>(&T::onFrame)) hooks |= HookFrame;
    } else {
        hooks |= HookFrame;
    }
    if constexpr (requires { &T::onLateFrame; }) {
        if (detail::overrides<T>(&T::onLateFrame)) hooks |= HookLateFrame;
    } else {
        hooks |= HookLateFrame;
    }
    return hooks;
}

}  // namespace engine
