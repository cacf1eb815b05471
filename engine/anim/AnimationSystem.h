#pragma once
// Updates every live animator once per frame, in the animation phase (after the frame ticks
// and the routines, with the scaled frame time), then fires the animation events they crossed.
//
// Animators that only move transforms of their own objects (a unit's limbs) cannot see one
// another: they are updated on the worker threads, in chunks of fixed size. The others (active
// flags, UI fields) and any that join during the update follow on the main thread; those the
// workers found quiet (a ragdoll's finished clip: nothing to do but move the time on) only move
// their time on there. A quiet one held at the end of a one-shot clip it cannot leave (a ragdoll
// that fell) settles: it is not looked at again, only its time moves on, until something
// could have changed that (a new state, new bindings, a change of one of its active flags).
// Events are fired in the order of the animators' list, as one thread would have queued them.
#include <cstdint>
#include <memory>

#include <glm/glm.hpp>
#include <set>
#include <utility>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Module.h"
#include "engine/core/Ref.h"

namespace engine {

class Animator;
class Object;
class Transform;

/// An event crossed during the update, fired once every animator has moved.
struct PendingAnimationEvent {
    Ref<Object> object;
    std::shared_ptr<const AnimationClip> clip;  ///< keeps the event alive while it is queued
    size_t      event = 0;                      ///< index into clip->events
    size_t      animator = 0;                   ///< the animator's place in the update order
};

class AnimationSystem final : public Module {
public:
    const char* name() const override { return "animation"; }
    static AnimationSystem& get();  ///< the running engine's (made on first use)

    int  order() const override { return 100; }  ///< after navigation agents
    void frameAnimate(float dt) override;

    size_t liveCount() const { return live_.size() - holes_; }

    /// Level of detail: where the main view is (the renderer says so every frame). Animators of
    /// objects farther than `fullDetailDistance` from it, or behind it, still run their states,
    /// times and events every frame but set their pose only every 2nd frame, and beyond
    /// 2 × `fullDetailDistance` or behind the view every 4th. Without a viewer: every frame.
    void setViewer(const glm::vec3& position, const glm::vec3& forward);
    float fullDetailDistance = 40.f;  ///< [Unit: m] [Limit: >= 0]

private:
    friend class Animator;
    void add(Animator& a);
    void remove(Animator& a);
    void rebound(Animator& a);   ///< its bindings changed: work out again where it runs
    void unsettle(Animator& a);  ///< it is looked at again every frame
    void fire(const PendingAnimationEvent& e);
    int  poseEvery(const Transform& place) const;

    /// One live animator, with what the first pass of a frame reads of it close together.
    struct Slot {
        Animator*        animator = nullptr;  ///< null where an animator left during an update
        const Transform* place = nullptr;     ///< its object's transform (level of detail)
        uint64_t         serial = 0;          ///< its beat among the skipped poses
        int8_t           onWorkers = -1;      ///< movesOnlyTransforms, -1 until worked out after a bind
        bool             settled = false;     ///< at rest: only its time moves on
    };
    /// What an animator does this frame.
    enum Kind : uint8_t { Gone, Pose, Skip, Check, Settled };

    std::vector<Slot> live_;
    size_t holes_ = 0;
    bool   updating_ = false;
    std::vector<PendingAnimationEvent> events_;
    std::vector<std::vector<PendingAnimationEvent>> chunkEvents_;  ///< per chunk of worker updates
    std::vector<uint8_t> kinds_, quiet_;  ///< per place in `live_`, this frame
    std::vector<size_t>  mainThread_;     ///< the places updated on the main thread this frame, in order
    uint64_t  watchedSeen_ = 0;           ///< Object::watchedActiveChanges() when settled ones were last valid
    bool      hasViewer_ = false;
    glm::vec3 viewerPosition_{0.f}, viewerForward_{0.f, 0.f, 1.f};
    uint64_t  frame_ = 0;
    std::set<std::pair<const AnimationClip*, size_t>> reported_;  ///< events without a receiver, logged once
};

/// Registers Animator.
void registerAnimTypes();

}  // namespace engine
