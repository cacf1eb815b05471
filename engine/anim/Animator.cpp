/*
 * Runs a state machine that plays the clip of one state at a time on an object and those below it.
 * Going live adds the animator to the AnimationSystem and binds its tracks; an update then moves
 * the state's time on, queues the events crossed, takes at most one transition and, unless told to
 * skip it, sets the pose. Parameters are numbers in one list, indexed as in the controller, which
 * the transitions test. State time counts clip lengths, so 1 is the clip's end, and it runs on
 * past 1.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/anim/AnimationSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace engine {

using PT = AnimatorParamType;

// The controller goes through its setter, so assigning it also resets parameters, state and
// bindings; the other two are plain values without side effects.
void Animator::describe(Fields<Animator>& f) {
    f.property("controller", &Animator::controller, &Animator::setController);
    f.field("speed", &Animator::speed).field("unscaledTime", &Animator::unscaledTime);
}

void Animator::setController(std::shared_ptr<AnimatorController> controller) {
    controller_ = std::move(controller);
    values_.clear();
    bindings_.clear();
    // current_ points into bindings_, which was just emptied, so it must be reset before anything
    // uses it.
    selectBindings();
    bindingsChanged();
    playedAsleep_ = false;
    if (!controller_) return;
    // One value per parameter in the controller's order: parameter indices, and the conditions of
    // its transitions, index straight into this list.
    for (const auto& p : controller_->parameters) values_.push_back(p.defaultValue);
    enter(controller_->defaultState, 0.f);
    // An animator that is not live gets its bindings later, in onLiveChanged().
    if (isLive()) bind();
}

// ---- parameters ---------------------------------------------------------------------------------

void Animator::reportOnce(const std::string& message) const {
    // The whole text is compared, so a wrong name used every frame is logged once, while the same
    // mistake on an object with another path is logged again.
    if (std::find(reported_.begin(), reported_.end(), message) != reported_.end()) return;
    reported_.push_back(message);
    logError(message);
}

// Finds the index of a parameter for the accessors by name, or reports the problem and returns -1,
// on which setters do nothing and getters give false or 0. With acceptTrigger a trigger passes
// too, whatever type was wanted.
int Animator::param(std::string_view name, AnimatorParamType want, bool acceptTrigger) const {
    // The object's path only for a message: this runs for every get and set.
    auto who = [this] { return "Animator on \"" + object().path() + "\""; };
    if (!controller_) {
        reportOnce(who() + " has no controller: no parameter \"" + std::string(name) + "\"");
        return -1;
    }
    const int i = controller_->parameterIndex(name);
    if (i < 0) {
        reportOnce(controller_->file + ": no parameter \"" + std::string(name) + "\" (" + who() + ")");
        return -1;
    }
    const PT type = controller_->parameters[size_t(i)].type;
    if (type != want && !(acceptTrigger && type == PT::Trigger)) {
        // Indexed by the parameter type, so the order must follow that of the enum.
        static const char* names[] = {"a bool", "a trigger", "an int", "a float"};
        reportOnce(controller_->file + ": parameter \"" + std::string(name) + "\" is " + names[int(type)] +
                   ", not " + names[int(want)] + " (" + who() + ")");
        return -1;
    }
    return i;
}

// Reports nothing for an unknown name, unlike the accessors by name. The id is an index into the
// present controller's parameters, so look it up again after setController().
int Animator::parameterId(std::string_view name) const { return controller_ ? controller_->parameterIndex(name) : -1; }

// An id out of range is ignored, but the parameter's type is not checked: the caller must pass the
// id of a bool.
void Animator::setBool(int id, bool value) {
    if (controller_ && id >= 0 && size_t(id) < values_.size()) values_[size_t(id)] = value ? 1 : 0;
}

bool Animator::getBool(int id) const {
    return controller_ && id >= 0 && size_t(id) < values_.size() && values_[size_t(id)] != 0;
}

bool Animator::hasParameter(std::string_view name) const {
    return controller_ && controller_->parameterIndex(name) >= 0;
}

void Animator::setBool(std::string_view name, bool value) {
    if (const int i = param(name, PT::Bool, false); i >= 0) values_[size_t(i)] = value ? 1 : 0;
}

bool Animator::getBool(std::string_view name) const {
    // Triggers may be read as bools; reading one does not use it up.
    const int i = param(name, PT::Bool, true);
    return i >= 0 && values_[size_t(i)] != 0;
}

// The trigger stays set until a transition that tests it is taken, resetTrigger() is called or a
// controller is set.
void Animator::setTrigger(std::string_view name) {
    if (const int i = param(name, PT::Trigger, false); i >= 0) values_[size_t(i)] = 1;
}

void Animator::resetTrigger(std::string_view name) {
    if (const int i = param(name, PT::Trigger, false); i >= 0) values_[size_t(i)] = 0;
}

void Animator::setInteger(std::string_view name, int value) {
    if (const int i = param(name, PT::Int, false); i >= 0) values_[size_t(i)] = value;
}

int Animator::getInteger(std::string_view name) const {
    const int i = param(name, PT::Int, false);
    return i >= 0 ? int(values_[size_t(i)]) : 0;
}

void Animator::setFloat(std::string_view name, float value) {
    if (const int i = param(name, PT::Float, false); i >= 0) values_[size_t(i)] = value;
}

float Animator::getFloat(std::string_view name) const {
    const int i = param(name, PT::Float, false);
    return i >= 0 ? float(values_[size_t(i)]) : 0.f;
}

// ---- states ---------------------------------------------------------------------------------

const std::string& Animator::currentStateName() const {
    // The function returns a reference, so the empty name has to outlive the call.
    static const std::string none;
    return controller_ ? controller_->states[size_t(state_)].name : none;
}

void Animator::play(std::string_view stateName, float normalizedTime) {
    if (!controller_) {
        reportOnce("Animator on \"" + object().path() + "\" has no controller: cannot play \"" + std::string(stateName) + "\"");
        return;
    }
    const int s = controller_->stateIndex(stateName);
    if (s < 0) {
        reportOnce(controller_->file + ": no state \"" + std::string(stateName) + "\" (Animator on \"" + object().path() + "\")");
        return;
    }
    enter(s, std::max(normalizedTime, 0.f));
    // Without this note, going live would enter the default state and lose the state chosen here.
    if (!isLive()) playedAsleep_ = true;
}

// Switches to a state at once, at a time in clip lengths: 0.5 starts halfway through. It is the
// common way in for play(), transitions and the default state.
void Animator::enter(int state, float normalizedTime) {
    // A settled animator only has its time moved on, so it must be looked at again before the new
    // state can play.
    if (settled_) AnimationSystem::get().unsettle(*this);
    state_ = state;
    time_ = normalizedTime;
    // Makes the next update count an event lying exactly at the start time, and keeps quiet()
    // false until that update has run.
    fresh_ = true;
    // A state entered again writes its first pose even where it equals what it wrote last time.
    if (size_t(state) < bindings_.size())
        for (auto& b : bindings_[size_t(state)]) b.hasLast = false;
    selectBindings();
}

// Caches where the current state's bindings lie, or null and 0 when it has none. Call it after
// each change of state_ or bindings_, or the pointer goes stale.
void Animator::selectBindings() {
    const bool has = size_t(state_) < bindings_.size() && !bindings_[size_t(state_)].empty();
    current_ = has ? bindings_[size_t(state_)].data() : nullptr;
    currentCount_ = has ? bindings_[size_t(state_)].size() : 0;
}

bool Animator::conditionsHold(const AnimatorTransition& t) const {
    using T = AnimatorCondition::Test;
    // A negative exit time means none. Time is not wrapped for loops, so 2 waits for two full
    // cycles, and once reached the test stays true. With no conditions either, the transition
    // holds at once.
    if (t.exitTime >= 0.f && time_ < t.exitTime) return false;
    for (const auto& c : t.conditions) {
        const double v = values_[size_t(c.parameter)];
        bool ok = false;
        switch (c.test) {
            case T::IsTrue: ok = v != 0; break;
            case T::IsFalse: ok = v == 0; break;
            case T::Greater: ok = v > c.threshold; break;
            case T::Less: ok = v < c.threshold; break;
            case T::Equals: ok = v == c.threshold; break;
            case T::NotEquals: ok = v != c.threshold; break;
        }
        if (!ok) return false;
    }
    return true;
}

void Animator::takeTransition(const AnimatorTransition& t) {
    // Only the triggers this transition tests are used up; others stay set for later transitions.
    for (const auto& c : t.conditions)
        if (controller_->parameters[size_t(c.parameter)].type == PT::Trigger) values_[size_t(c.parameter)] = 0;
    enter(t.to, 0.f);
}

// ---- going live and binding ------------------------------------------------------------------

void Animator::onLiveChanged(bool live) {
    AnimationSystem& system = AnimationSystem::get();
    if (!live) {
        system.remove(*this);
        // Drops the links to the target objects while not live; onLiveChanged(true) binds anew.
        bindings_.clear();
        selectBindings();
        transformsOnly_ = -1;
        return;
    }
    system.add(*this);
    // Each return to life restarts at the default state, unless play() chose one in the meantime.
    if (controller_ && !playedAsleep_) enter(controller_->defaultState, 0.f);
    playedAsleep_ = false;
    bind();
}

void Animator::rebind() {
    if (isLive()) bind();
}

// ---- the frame ------------------------------------------------------------------------------

bool Animator::update(float dt, std::vector<PendingAnimationEvent>& events, bool skipPose) {
    if (!controller_) return false;
    // Stays the state the frame began in, even after a transition: its clip gives the events and
    // its list the transitions.
    const AnimatorState& st = controller_->states[size_t(state_)];
    const double prev = time_;
    time_ = advancedTime(st, dt);

    // Events crossed this frame: in (prev, now], or [prev, now] right after entering the state.
    if (st.clip && !st.clip->events.empty()) {
        const auto& list = st.clip->events;
        // Leaving out the previous time keeps an event from firing twice: one at 0.5 fires in the
        // frame that ends at 0.5, not in the next.
        auto crossed = [&](double x) { return (fresh_ ? x >= prev : x > prev) && x <= time_; };
        if (!st.loop) {
            for (size_t i = 0; i < list.size(); ++i)
                if (crossed(list[i].at)) events.push_back({Ref<Object>(object()), st.clip, i});
        } else {
            // A long frame crosses several cycles; more than a few of them is a stall, not a show.
            const double lastCycle = std::floor(time_);
            // Each cycle k puts the events at k + at: from 1.9 to 2.1, one at 0.95 fires as 1.95
            // and one at 0.05 as 2.05. From 0.5 to 10.2, only cycles 7 to 10 are looked at.
            for (double k = std::max(std::floor(prev), lastCycle - 3); k <= lastCycle; ++k)
                for (size_t i = 0; i < list.size(); ++i)
                    if (crossed(k + list[i].at)) events.push_back({Ref<Object>(object()), st.clip, i});
        }
    }
    // Must come before the transitions, since entering a state sets it again for the next update.
    fresh_ = false;

    bool moved = false;
    for (const auto& t : controller_->fromAnyState) {
        // Without toSelf, a condition that stays true would restart the state every frame.
        if (t.to == state_ && !t.toSelf) continue;
        if (conditionsHold(t)) { takeTransition(t); moved = true; break; }
    }
    if (!moved)
        for (const auto& t : st.transitions)
            if (conditionsHold(t)) { takeTransition(t); break; }
    // The pose follows the transitions, so a state entered this frame is posed in the same frame.
    // Skipping it leaves time, events and transitions running.
    return !skipPose && pose();
}

// True if an update would do nothing but move the time on. It changes nothing itself and answers
// false for anything that could fire, switch state or write a new value.
bool Animator::quiet(float dt) const {
    if (!controller_ || fresh_ || !controller_->fromAnyState.empty()) return false;
    const AnimatorState& st = controller_->states[size_t(state_)];
    if (!st.transitions.empty()) return false;
    // Events: none, or a one-shot clip already past its end (no event lies beyond it).
    if (st.clip && !st.clip->events.empty() && (st.loop || time_ < 1.0)) return false;
    // The clip time pose() will use after this frame.
    const double after = advancedTime(st, dt);
    // A loop at 2.25 with a length of 0.8 s samples at 0.2 s; a one-shot at 1.4 is held at 1, so
    // at 0.8 s.
    const double cycles = st.loop ? after - std::floor(after) : std::min(after, 1.0);
    const float clipTime = float(cycles) * st.length();
    for (size_t i = 0; i < currentCount_; ++i) {
        const AnimatorBinding& b = current_[i];
        const Object* o = b.target.get();
        if (!o) continue;
        const glm::vec4 v = b.track->sample(clipTime);
        switch (b.track->target) {
            case TrackTarget::Active:
                if (o->activeSelf() != (v.x >= 0.5f)) return false;
                break;
            case TrackTarget::Field:
                // A field is still only if the sample equals the last value written; a component
                // that is gone or a binding that failed gets no write.
                if (b.field->component.get() && !b.field->failed && !(b.hasLast && v == b.field->last)) return false;
                break;
            default: return false;  // a transform: workers may be moving it
        }
    }
    return true;
}

// Call it only after quiet() returned true: that ensures a controller and rules out transitions,
// which are not tested here.
bool Animator::settle() {
    const AnimatorState& st = controller_->states[size_t(state_)];
    // Held at the clip's end: time only grows (the state's speed is not negative) and stays past 1.
    if (st.loop || time_ < 1.0 || !(st.speed >= 0.f) || !(st.length() > 0.f)) return false;
    // A flag changed from outside would need writing again, so the objects are told to watch
    // theirs.
    for (size_t i = 0; i < currentCount_; ++i)
        if (current_[i].track->target == TrackTarget::Active)
            if (Object* o = current_[i].target.get()) o->watchActiveFlag();
    return true;
}

void Animator::bindingsChanged() {
    transformsOnly_ = -1;
    // SIZE_MAX marks an animator that is not in the system's list and has no place to work out
    // again.
    if (systemSlot_ != SIZE_MAX) AnimationSystem::get().rebound(*this);
}

// ---- searches -------------------------------------------------------------------------------

namespace {
void collectAnimators(const Object& o, std::vector<Animator*>& out, bool includeInactive) {
    // An inactive object ends the search of its whole branch.
    if (!includeInactive && !o.activeInHierarchy()) return;
    // The exact type is compared, which makes the cast valid and leaves derived types out.
    for (const auto& c : o.components())
        if (typeid(*c) == typeid(Animator)) out.push_back(static_cast<Animator*>(c.get()));
    for (const auto& ch : o.children()) collectAnimators(*ch, out, includeInactive);
}
}  // namespace

// Includes the root's own animators, parents before children. The pointers do not own, so they
// last only as long as the components.
std::vector<Animator*> Animator::inHierarchy(const Object& root, bool includeInactive) {
    std::vector<Animator*> out;
    collectAnimators(root, out, includeInactive);
    return out;
}

}  // namespace engine
