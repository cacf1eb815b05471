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
    a.settled_ = false;
    live_.push_back({&a, &a.object().transform(), a.serial()});
}

void AnimationSystem::remove(Animator& a) {
    const size_t slot = a.systemSlot_;
    if (slot == SIZE_MAX || slot >= live_.size() || live_[slot].animator != &a) return;
    a.systemSlot_ = SIZE_MAX;
    a.settled_ = false;
    if (updating_) {  // the update loop walks the list by index: leave a hole, close it afterwards
        live_[slot] = Slot{};
        ++holes_;
        return;
    }
    live_[slot] = live_.back();
    live_[slot].animator->systemSlot_ = slot;
    live_.pop_back();
    a.systemSlot_ = SIZE_MAX;  // the last of the list moved onto itself: it is out all the same
}

void AnimationSystem::rebound(Animator& a) {
    if (a.systemSlot_ >= live_.size() || live_[a.systemSlot_].animator != &a) return;
    live_[a.systemSlot_].onWorkers = -1;
    unsettle(a);
}

void AnimationSystem::unsettle(Animator& a) {
    a.settled_ = false;
    if (a.systemSlot_ < live_.size() && live_[a.systemSlot_].animator == &a) live_[a.systemSlot_].settled = false;
}

void AnimationSystem::setViewer(const glm::vec3& position, const glm::vec3& forward) {
    hasViewer_ = true;
    viewerPosition_ = position;
    viewerForward_ = forward;
}

// Every how many frames the animator sets its pose: 1, 2 or 4 by its distance from the viewer,
// each animator on its own beat (its serial) so that the skipped poses spread over the frames.
int AnimationSystem::poseEvery(const Transform& place) const {
    if (!hasViewer_) return 1;
    const glm::vec3 to = place.position() - viewerPosition_;
    const float d2 = glm::dot(to, to), full = fullDetailDistance * fullDetailDistance;
    if (d2 <= full) return 1;
    if (glm::dot(to, viewerForward_) < 0.f || d2 > 4.f * full) return 4;
    return 2;
}

void AnimationSystem::frameAnimate(float dt) {
    const float unscaled = Engine::get().time().unscaledFrameTime();
    updating_ = true;
    const size_t count = live_.size();
    constexpr size_t chunk = 64;
    // A settled animator stays so while none of the active flags it holds changed.
    if (Object::watchedActiveChanges() != watchedSeen_) {
        watchedSeen_ = Object::watchedActiveChanges();
        for (Slot& s : live_)
            if (s.settled) unsettle(*s.animator);
    }
    // First, on the workers: what each animator does this frame. Places are read before any
    // animator moves (one animator's object may sit below another's), so the poses wait for a
    // second pass; what moves nothing is done at once, while the animator is at hand: a frame
    // whose pose the level of detail skips (without a viewer none does), and the check whether
    // a main-thread animator is quiet (no worker writes what it reads). Settled ones are not
    // looked at.
    kinds_.assign(count, Gone);
    quiet_.assign(count, 0);
    chunkEvents_.resize((count + chunk - 1) / chunk);
    const uint64_t frame = frame_++;
    auto updateOne = [&](std::vector<PendingAnimationEvent>& events, size_t i, bool skipPose) {
        Animator* a = live_[i].animator;
        const size_t before = events.size();
        a->update(a->unscaledTime ? unscaled : dt, events, skipPose);
        for (size_t k = before; k < events.size(); ++k) events[k].animator = i;
    };
    Workers::forChunks(count, chunk, [&](size_t begin, size_t end) {
        auto& events = chunkEvents_[begin / chunk];
        events.clear();
        for (size_t i = begin; i < end; ++i) {
            if (i + 8 < end && live_[i + 8].place) engine::prefetch(reinterpret_cast<const char*>(live_[i + 8].place) - 8, 48);
            Slot& s = live_[i];
            Animator* a = s.animator;
            if (!a) continue;
            if (s.settled) { kinds_[i] = Settled; continue; }
            if (s.onWorkers < 0) s.onWorkers = a->movesOnlyTransforms();
            if (!s.onWorkers) {
                kinds_[i] = Check;
                quiet_[i] = a->quiet(a->unscaledTime ? unscaled : dt);
                continue;
            }
            bool skip = false;
            if (hasViewer_) {
                const int every = poseEvery(*s.place);
                skip = every > 1 && (frame + s.serial) % uint64_t(every) != 0;
            }
            kinds_[i] = skip ? Skip : Pose;
            if (skip) updateOne(events, i, true);
        }
    });
    // Then the poses, on the workers, each writing only its own objects' transforms.
    Transform::beginWorkerBatch();
    Workers::forChunks(count, chunk, [&](size_t begin, size_t end) {
        auto& events = chunkEvents_[begin / chunk];
        size_t poses[chunk], n = 0;
        for (size_t i = begin; i < end; ++i)
            if (kinds_[i] == Pose) poses[n++] = i;
        // A few animators ahead, each a step further down the chain of what a pose reads.
        auto at = [&](size_t k) { return k < n ? live_[poses[k]].animator : nullptr; };
        for (size_t k = 0; k < n; ++k) {
            if (const Animator* a = at(k + 6)) a->prefetchSelf();
            if (const Animator* a = at(k + 4)) a->prefetchBindings();
            if (const Animator* a = at(k + 2)) a->prefetchTargets();
            updateOne(events, poses[k], false);
        }
    });
    Transform::endWorkerBatch();
    // Animators that go live during the loop (a track activated their object) join it at the end.
    // A quiet one (a ragdoll's finished clip) only moves its time on, unless an animator before
    // it changed something: what that set off may have changed what it was found quiet on. A
    // settled one knows better: only a change of one of its own active flags could matter.
    mainThread_.clear();
    for (size_t i = 0; i < count; ++i)
        if (kinds_[i] >= Check) mainThread_.push_back(i);
    bool changed = false;
    for (size_t k = 0;; ++k) {
        if (k == mainThread_.size()) {  // those that joined meanwhile follow
            const size_t from = mainThread_.empty() ? count : std::max(count, mainThread_.back() + 1);
            for (size_t j = from; j < live_.size(); ++j) mainThread_.push_back(j);
            if (k == mainThread_.size()) break;
        }
        if (k + 16 < mainThread_.size())
            if (const Animator* next = live_[mainThread_[k + 16]].animator) next->prefetchSelf();
        const size_t i = mainThread_[k];
        Animator* a = live_[i].animator;
        if (!a) continue;
        const bool settled = i < count && kinds_[i] == Settled;
        const float step = a->unscaledTime ? unscaled : dt;
        if (settled && Object::watchedActiveChanges() == watchedSeen_) {
            a->advanceQuietly(step);
            continue;
        }
        if (!settled && i < count && quiet_[i] && !changed) {
            a->advanceQuietly(step);
            if (a->settle()) live_[i].settled = a->settled_ = true;
            continue;
        }
        if (live_[i].settled) unsettle(*a);
        const size_t before = events_.size();
        changed |= a->update(step, events_);
        for (size_t e = before; e < events_.size(); ++e) events_[e].animator = i;
    }
    updating_ = false;
    if (holes_ > 0) {
        live_.erase(std::remove_if(live_.begin(), live_.end(), [](const Slot& s) { return !s.animator; }), live_.end());
        for (size_t i = 0; i < live_.size(); ++i) live_[i].animator->systemSlot_ = i;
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
