#include "engine/anim/AnimationSystem.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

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
}

void AnimationSystem::frameAnimate(float dt) {
    const float unscaled = Engine::get().time().unscaledFrameTime();
    updating_ = true;
    // Animators that go live during the loop (a track activated their object) join it at the end.
    for (size_t i = 0; i < live_.size(); ++i)
        if (Animator* a = live_[i]) a->update(a->unscaledTime ? unscaled : dt, events_);
    updating_ = false;
    if (holes_ > 0) {
        live_.erase(std::remove(live_.begin(), live_.end(), nullptr), live_.end());
        for (size_t i = 0; i < live_.size(); ++i) live_[i]->systemSlot_ = i;
        holes_ = 0;
    }
    if (events_.empty()) return;
    auto queued = std::move(events_);
    events_.clear();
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
