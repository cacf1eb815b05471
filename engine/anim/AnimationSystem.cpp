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
    // First, on the workers: what each animator does this frame: a pose, a skipped pose (level
    // of detail), a check whether it is quiet, or nothing but its time (settled). Their places
    // are read before any of them moves (one animator's object may sit below another's).
    // Without a viewer none skips.
    kinds_.assign(count, Gone);
    quiet_.assign(count, 0);
    const uint64_t frame = frame_++;
    Workers::forChunks(count, chunk, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (i + 8 < end && live_[i + 8].place) engine::prefetch(static_cast<const char*>(static_cast<const void*>(live_[i + 8].place)) - 8, 48);
            Slot& s = live_[i];
            if (!s.animator) continue;
            if (s.settled) { kinds_[i] = Settled; continue; }
            if (s.onWorkers < 0) s.onWorkers = s.animator->movesOnlyTransforms();
            if (!s.onWorkers) { kinds_[i] = Check; continue; }
            bool skip = false;
            if (hasViewer_) {
                const int every = poseEvery(*s.place);
                skip = every > 1 && (frame + s.serial) % uint64_t(every) != 0;
            }
            kinds_[i] = skip ? Skip : Pose;
        }
    });
    chunkEvents_.resize((count + chunk - 1) / chunk);
    Transform::beginWorkerBatch();
    Workers::forChunks(count, chunk, [&](size_t begin, size_t end) {
        auto& events = chunkEvents_[begin / chunk];
        events.clear();
        // Each kind apart, so that what is asked for ahead is what will be read. The lists run on
        // into the next chunk, whose animators (only their own memory: another worker may be
        // updating them) are asked for while this one ends.
        constexpr size_t ahead = 16;
        size_t lists[3][chunk + ahead], sizes[3] = {0, 0, 0}, own[3] = {0, 0, 0};
        const size_t stop = std::min(count, end + ahead);
        for (size_t i = begin; i < stop; ++i) {
            if (i == end) std::copy(sizes, sizes + 3, own);
            const uint8_t k = kinds_[i];
            if (k >= Pose && k <= Check) lists[k - Pose][sizes[k - Pose]++] = i;
        }
        if (stop == end) std::copy(sizes, sizes + 3, own);
        auto at = [&](const size_t* list, size_t n, size_t k) { return k < n ? live_[list[k]].animator : nullptr; };
        auto mine = [&](const size_t* list, size_t n, size_t k) { return k < n ? live_[list[k]].animator : nullptr; };
        auto updateOne = [&](size_t i, bool skipPose) {
            Animator* a = live_[i].animator;
            const size_t before = events.size();
            a->update(a->unscaledTime ? unscaled : dt, events, skipPose);
            for (size_t k = before; k < events.size(); ++k) events[k].animator = i;
        };
        // Poses: a few animators ahead, each a step further down the chain of what a pose reads.
        const size_t* poses = lists[Pose - Pose];
        const size_t nPoses = own[Pose - Pose];
        for (size_t k = 0; k < nPoses; ++k) {
            if (const Animator* a = at(poses, sizes[Pose - Pose], k + 10)) a->prefetchSelf();
            if (const Animator* a = mine(poses, nPoses, k + 6)) a->prefetchBindings();
            if (const Animator* a = mine(poses, nPoses, k + 3)) a->prefetchTargets(false);
            updateOne(poses[k], false);
        }
        // Skipped poses: only the animator itself is read.
        const size_t* skips = lists[Skip - Pose];
        const size_t nSkips = own[Skip - Pose];
        for (size_t k = 0; k < nSkips; ++k) {
            if (const Animator* a = at(skips, sizes[Skip - Pose], k + 16)) a->prefetchSelf();
            updateOne(skips[k], true);
        }
        // The main thread's: which of them are quiet.
        const size_t* checks = lists[Check - Pose];
        const size_t nChecks = own[Check - Pose];
        for (size_t k = 0; k < nChecks; ++k) {
            if (const Animator* a = at(checks, sizes[Check - Pose], k + 10)) a->prefetchSelf();
            if (const Animator* a = mine(checks, nChecks, k + 6)) a->prefetchBindings();
            if (const Animator* a = mine(checks, nChecks, k + 3)) a->prefetchTargets(true);
            Animator* a = live_[checks[k]].animator;
            quiet_[checks[k]] = a->quiet(a->unscaledTime ? unscaled : dt);
        }
    });
    Transform::endWorkerBatch();
    // Animators that go live during the loop (a track activated their object) join it at the end.
    // A quiet one (a ragdoll's finished clip) only moves its time on, unless an animator before
    // it changed something: what that set off may have changed what it was found quiet on. A
    // settled one knows better: only a change of one of its own active flags could matter.
    bool changed = false;
    for (size_t i = 0; i < live_.size(); ++i) {
        if (i + 8 < count && kinds_[i + 8] >= Check) live_[i + 8].animator->prefetchSelf();
        Animator* a = live_[i].animator;
        const uint8_t kind = i < count ? kinds_[i] : uint8_t(Check);
        if (!a || kind == Pose || kind == Skip) continue;
        const float step = a->unscaledTime ? unscaled : dt;
        if (kind == Settled && Object::watchedActiveChanges() == watchedSeen_) {
            a->advanceQuietly(step);
            continue;
        }
        if (kind == Check && i < count && quiet_[i] && !changed) {
            a->advanceQuietly(step);
            if (a->settle()) live_[i].settled = a->settled_ = true;
            continue;
        }
        if (live_[i].settled) unsettle(*a);
        const size_t before = events_.size();
        changed |= a->update(step, events_);
        for (size_t k = before; k < events_.size(); ++k) events_[k].animator = i;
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
