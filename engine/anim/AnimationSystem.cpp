#include "engine/anim/AnimationSystem.h"

#include <algorithm>

#include "engine/core/Prefetch.h"
#include "engine/anim/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/Workers.h"

namespace engine {

AnimationSystem& AnimationSystem::get() { return Engine::get().module<AnimationSystem>(); }

void AnimationSystem::add(Animator& a) {
    if (a.systemSlot_ != SIZE_MAX) return;
    a.systemSlot_ = live_.size();
    live_.push_back(&a);
}

void AnimationSystem::remove(Animator& a) {
    const size_t slot = a.systemSlot_;
    if (slot == SIZE_MAX || slot >= live_.size() || live_[slot] != &a) return;
    a.systemSlot_ = SIZE_MAX;
    if (updating_) {  // the update loop walks the list by index: leave a hole, close it afterwards
        live_[slot] = nullptr;
        ++holes_;
        return;
    }
    live_[slot] = live_.back();
    live_[slot]->systemSlot_ = slot;
    live_.pop_back();
    a.systemSlot_ = SIZE_MAX;  // the last of the list moved onto itself: it is out all the same
}

void AnimationSystem::setViewer(const glm::vec3& position, const glm::vec3& forward) {
    hasViewer_ = true;
    viewerPosition_ = position;
    viewerForward_ = forward;
}

// Every how many frames the animator sets its pose: 1, 2 or 4 by its distance from the viewer,
// each animator on its own beat (its serial) so that the skipped poses spread over the frames.
int AnimationSystem::poseEvery(const Animator& a) const {
    if (!hasViewer_) return 1;
    const glm::vec3 to = a.transform().position() - viewerPosition_;
    const float d2 = glm::dot(to, to), full = fullDetailDistance * fullDetailDistance;
    if (d2 <= full) return 1;
    if (glm::dot(to, viewerForward_) < 0.f || d2 > 4.f * full) return 4;
    return 2;
}

namespace {
void prefetchAnimator(const Animator* a) {
    engine::prefetch(a, sizeof(Animator));
}
}  // namespace

void AnimationSystem::frameAnimate(float dt) {
    const float unscaled = Engine::get().time().unscaledFrameTime();
    updating_ = true;
    const size_t count = live_.size();
    constexpr size_t chunk = 64;
    // First, on the workers: which animators run there (whether one does depends on it alone)
    // and which of those skip their pose this frame. Their places are read before any of them
    // moves (one animator's object may sit below another's). Without a viewer none skips.
    onWorkers_.assign(count, 0);
    quiet_.assign(count, 0);
    const uint64_t frame = frame_++;
    Workers::forChunks(count, chunk, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (i + 4 < end && live_[i + 4]) prefetchAnimator(live_[i + 4]);
            if (i + 2 < end && live_[i + 2]) __builtin_prefetch(&live_[i + 2]->object().transform());
            Animator* a = live_[i];
            if (!a) continue;
            onWorkers_[i] = a->movesOnlyTransforms();
            a->skipPose_ = false;
            if (!onWorkers_[i] || !hasViewer_) continue;
            const int every = poseEvery(*a);
            a->skipPose_ = every > 1 && (frame + a->serial()) % uint64_t(every) != 0;
        }
    });
    chunkEvents_.resize((count + chunk - 1) / chunk);
    Transform::beginWorkerBatch();
    Workers::forChunks(count, chunk, [&](size_t begin, size_t end) {
        auto& events = chunkEvents_[begin / chunk];
        events.clear();
        for (size_t i = begin; i < end; ++i) {
            // A few animators ahead, each a step further down the chain of what pose reads.
            if (i + 3 < end && live_[i + 3]) prefetchAnimator(live_[i + 3]);
            if (i + 2 < end && live_[i + 2]) live_[i + 2]->prefetchBindings();
            if (i + 1 < end && live_[i + 1]) live_[i + 1]->prefetchTargets();
            Animator* a = live_[i];
            if (!a) continue;
            if (!onWorkers_[i]) {
                quiet_[i] = a->quiet(a->unscaledTime ? unscaled : dt);
                continue;
            }
            const size_t before = events.size();
            a->update(a->unscaledTime ? unscaled : dt, events);
            for (size_t k = before; k < events.size(); ++k) events[k].animator = i;
        }
    });
    Transform::endWorkerBatch();
    // Animators that go live during the loop (a track activated their object) join it at the end.
    // A quiet one (a ragdoll's finished clip) only moves its time on, unless an animator before
    // it changed something: what that set off may have changed what it was found quiet on.
    bool changed = false;
    for (size_t i = 0; i < live_.size(); ++i) {
        Animator* a = live_[i];
        if (!a || (i < count && onWorkers_[i])) continue;
        const float step = a->unscaledTime ? unscaled : dt;
        if (i < count && quiet_[i] && !changed) {
            a->advanceQuietly(step);
            continue;
        }
        const size_t before = events_.size();
        changed |= a->update(step, events_);
        for (size_t k = before; k < events_.size(); ++k) events_[k].animator = i;
    }
    updating_ = false;
    if (holes_ > 0) {
        live_.erase(std::remove(live_.begin(), live_.end(), nullptr), live_.end());
        for (size_t i = 0; i < live_.size(); ++i) live_[i]->systemSlot_ = i;
        holes_ = 0;
    }
    for (auto& events : chunkEvents_) {
        for (auto& e : events) events_.push_back(std::move(e));
        events.clear();
    }
    if (events_.empty()) return;
    auto queued = std::move(events_);
    events_.clear();
    std::stable_sort(queued.begin(), queued.end(),
                     [](const PendingAnimationEvent& a, const PendingAnimationEvent& b) { return a.animator < b.animator; });
    for (const auto& e : queued) fire(e);
}

void AnimationSystem::fire(const PendingAnimationEvent& e) {
    Object* o = e.object.get();
    if (!o) return;
    const AnimationEvent& ev = e.clip->events[e.event];
    // Gather first: an operation may add or remove components of the object.
    std::vector<Ref<Component>> receivers;
    for (const auto& c : o->components())
        if (dynamic_cast<Behaviour*>(c.get()) && c->typeInfo() && c->typeInfo()->table.op(ev.operation))
            receivers.emplace_back(c.get());
    if (receivers.empty()) {
        if (reported_.insert({e.clip.get(), e.event}).second)
            logError(e.clip->file + ": " + ev.jsonPath + ": no behaviour on \"" + o->path() + "\" has the operation \"" +
                     ev.operation + "\"");
        return;
    }
    for (auto& r : receivers)
        if (Component* c = r.get()) callOperation(*c, ev.operation, ev.arg);
}

void registerAnimTypes() { registerType<Animator>("Animator"); }

}  // namespace engine
