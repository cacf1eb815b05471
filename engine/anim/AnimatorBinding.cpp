// Resolving an animator's tracks against its object once, and applying a pose through them.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "engine/anim/Animator.h"
#include "engine/core/Prefetch.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace engine {

namespace {

// Empty when a field whose value reads as `current` takes keys of `width` numbers; else the keys' kind, in words.
std::string shapeMismatch(const Json& current, int width, bool& integer) {
    // Cleared first because only the width 1 case can set it; tracks of flags and lists leave it
    // false.
    integer = false;
    if (width == 0) return current.is_boolean() ? "" : "true or false";
    if (width == 1) {
        // The kind of the field's present value decides: one that reads as 3 is taken as a
        // whole-number field and gets rounded samples in `pose`, one that reads as 3.0 is not.
        integer = current.is_number_integer();
        return current.is_number() ? "" : "a number";
    }
    // Length and elements both have to match: for width 3, [1, 2, 3] passes, while [1, 2] and [1,
    // 2, "x"] do not.
    if (current.is_array() && current.size() == size_t(width) &&
        std::all_of(current.begin(), current.end(), [](const Json& x) { return x.is_number(); }))
        return "";
    return "a list of " + std::to_string(width) + " numbers";
}

// Stricter than ==, which treats 0.0 and -0.0 as equal.
bool sameBits(const glm::quat& a, const glm::quat& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string describeJson(const Json& j) {
    if (j.is_boolean()) return "true or false";
    if (j.is_number()) return "a number";
    if (j.is_array()) return "a list of " + std::to_string(j.size());
    return "a value of another kind";
}

}  // namespace

// Scans the bindings of every state, not just the current one, and keeps the answer until the next
// bind. Tracks that `bind` skipped do not count, and an animator with no bindings at all yields
// true.
bool Animator::movesOnlyTransforms() {
    if (transformsOnly_ < 0) {
        transformsOnly_ = 1;
        for (const auto& state : bindings_)
            for (const AnimatorBinding& b : state)
                if (b.track->target == TrackTarget::Active || b.track->target == TrackTarget::Field) transformsOnly_ = 0;
    }
    return transformsOnly_ == 1;
}

// Builds one binding list per state, at the state's own index. A track that cannot be resolved is
// left out by itself; the other tracks of its clip still play.
void Animator::bind() {
    bindingsChanged();
    bindings_.clear();
    // `current_` points into the lists just cleared, so it has to be renewed here too: the return
    // below would otherwise leave it dangling.
    selectBindings();
    if (!controller_) return;
    const auto& states = controller_->states;
    bindings_.resize(states.size());
    for (size_t s = 0; s < states.size(); ++s) {
        const AnimationClip* clip = states[s].clip.get();
        // The state keeps an empty list, so that indices into `bindings_` and `states` still
        // agree.
        if (!clip) continue;
        // States that share a clip share its resolution (and its error lines).
        bool shared = false;
        for (size_t k = 0; k < s && !shared; ++k)
            if (states[k].clip.get() == clip) {
                // Copying a binding also copies its field target, so each state keeps its own
                // scratch value and its own record of what was applied last.
                bindings_[s] = bindings_[k];
                shared = true;
            }
        if (shared) continue;
        for (const AnimationTrack& track : clip->tracks) {
            const std::string where = clip->file + ": " + track.jsonPath + ": ";
            const std::string who = " (Animator on \"" + object().path() + "\")";
            // An empty path means the animator's own object.
            Object* target = track.path.empty() ? &object() : object().findPath(track.path);
            if (!target) {
                logError(where + "no child \"" + track.path + "\"" + who);
                continue;
            }
            AnimatorBinding b;
            // Points into the clip's track list, which the controller keeps alive through the
            // state's `clip`.
            b.track = &track;
            b.target = target;
            b.targetTransform = &target->transform();
            if (track.target == TrackTarget::Field) {
                Component* found = nullptr;
                // The first component of the named type wins when the object has several.
                for (const auto& c : target->components())
                    if (c->typeInfo() && c->typeInfo()->name == track.component) { found = c.get(); break; }
                if (!found) {
                    logError(where + "\"" + target->name() + "\" has no " + track.component + who);
                    continue;
                }
                const TypeInfo& type = *found->typeInfo();
                auto f = std::make_unique<AnimatorFieldTarget>();
                f->field = type.table.field(track.field);
                if (!f->field) {
                    logError(where + track.component + " has no field \"" + track.field + "\"" + who);
                    continue;
                }
                // Writes the field's present value out as Json just to learn its shape, which the
                // track's width must fit before the binding is accepted.
                WriteContext w;
                const Json current = f->field->write(type.selfConst(found), w);
                const std::string wants = shapeMismatch(current, track.width, f->integer);
                if (!wants.empty()) {
                    logError(where + "field \"" + track.field + "\" of " + track.component + " takes " +
                             describeJson(current) + "; the track's keys are " + wants + who);
                    continue;
                }
                f->component = found;
                // The scratch value gets its final shape once, e.g. [0.0, 0.0, 0.0] for width 3,
                // so `pose` can assign list elements in place instead of building a new list.
                if (track.width == 0) f->scratch = false;
                else if (track.width == 1) f->scratch = f->integer ? Json(0) : Json(0.0);
                else f->scratch = Json::array();
                for (int i = 0; track.width > 1 && i < track.width; ++i) f->scratch.push_back(0.0);
                b.field = std::move(f);
            }
            bindings_[s].push_back(std::move(b));
        }
    }
    // Only now are the lists final; adding bindings may have moved their storage.
    selectBindings();
}

static_assert(sizeof(AnimatorBinding) <= 64, "a binding stays within one cache line");

// Relies on the order of the members: whatever the update reads has to be declared between `speed`
// and `values_`, or it falls outside the range.
void Animator::prefetchSelf() const {
    // From the first field to the parameter values: all the update reads here.
    const char* from = reinterpret_cast<const char*>(&speed);
    engine::prefetch(from, size_t(reinterpret_cast<const char*>(&values_ + 1) - from));
}

void Animator::prefetchBindings() const {
    engine::prefetch(current_, currentCount_ * sizeof(AnimatorBinding));
}

// Reads the binding list itself, so it only pays once `prefetchBindings` has had time to bring
// that in.
void Animator::prefetchTargets() const {
    for (size_t i = 0; i < currentCount_; ++i) {
        const AnimatorBinding& b = current_[i];
        __builtin_prefetch(b.target.block());
        // The transform's local values and version.
        __builtin_prefetch(b.targetTransform);
        // With 64-byte cache lines this touches a second line whenever the transform starts 24
        // bytes or more into one.
        __builtin_prefetch(reinterpret_cast<const char*>(b.targetTransform) + 40);
    }
}

// Samples each track of the current state and writes only what differs. Transforms and active
// flags are compared with the object's live value, so a change from outside is overwritten; fields
// are compared with the sample applied last, so a change from outside stays until the sample
// changes.
bool Animator::pose() {
    if (!current_) return false;
    bool wrote = false;
    const AnimatorState& st = controller_->states[size_t(state_)];
    // A looping state at time 2.25 plays its clip at 0.25, which is 0.5 s into a clip of 2 s; a
    // one-shot state at 1.7 is held at 1, the clip's end.
    const double cycles = st.loop ? time_ - std::floor(time_) : std::min(time_, 1.0);
    const float clipTime = float(cycles) * st.length();
    for (AnimatorBinding& b : std::span(current_, currentCount_)) {
        Object* o = b.target.get();
        // Has to come before any use of `targetTransform`, a plain pointer that does not know when
        // its object is gone.
        if (!o) continue;
        const glm::vec4 v = b.track->sample(clipTime);
        // The same transform as o->transform(), without waiting for the reference's block first.
        Transform& tr = *b.targetTransform;
        switch (b.track->target) {
            case TrackTarget::LocalPosition: {
                const glm::vec3 p(v);
                if (tr.localPosition() != p) tr.setLocalPosition(p), wrote = true;
                break;
            }
            case TrackTarget::LocalScale: {
                const glm::vec3 s(v);
                if (tr.localScale() != s) tr.setLocalScale(s), wrote = true;
                break;
            }
            case TrackTarget::LocalRotation: {
                const glm::vec3 e(v);  // the fourth lane of a transform track is always 0
                // The conversion from Euler angles runs only when the sampled angles change; a
                // held rotation reuses the cached quaternion.
                if (!b.hasLast || e != b.last) {
                    const glm::quat q = quatFromEuler(e);
                    b.lastRotation = glm::normalize(q);
                    // Normalized again by the setter: when that changes nothing, it need not be done.
                    b.rotationFixed = sameBits(b.lastRotation, q);
                    b.last = e;
                    b.hasLast = true;
                }
                if (tr.localRotation() != b.lastRotation) {
                    if (b.rotationFixed) {
                        tr.setNormalizedLocalRotation(b.lastRotation);
                    } else {
                        tr.setLocalRotation(b.lastRotation);
                        // Takes back what the setter stored after normalizing; otherwise the
                        // comparison above could differ again next frame and write the same
                        // rotation over and over.
                        b.lastRotation = tr.localRotation();
                    }
                    wrote = true;
                }
                break;
            }
            case TrackTarget::Active: {
                // A flag has no value in between: a sample of 0.5 or more is on, anything below is
                // off.
                const bool on = v.x >= 0.5f;
                if (o->activeSelf() != on) o->setActive(on), wrote = true;
                break;
            }
            case TrackTarget::Field: {
                AnimatorFieldTarget& f = *b.field;
                Component* c = f.component.get();
                if (!c || f.failed || (b.hasLast && v == f.last)) break;
                const int w = b.track->width;
                if (w == 0) f.scratch = v.x >= 0.5f;
                else if (w == 1) f.scratch = f.integer ? Json(int(std::lround(v.x))) : Json(v.x);
                else for (int i = 0; i < w; ++i) f.scratch[size_t(i)] = v[i];
                wrote = true;
                ReadContext ctx;
                // File and track path go into the context so that a refusal names the place in the
                // clip.
                ctx.file = st.clip->file;
                ctx.path = b.track->jsonPath;
                if (!f.field->read(c->typeInfo()->self(c), f.scratch, ctx)) {
                    // Stops further attempts through this binding, so the error is logged once
                    // rather than every frame.
                    f.failed = true;
                    logError(ctx.error + " (Animator on \"" + object().path() + "\")");
                }
                f.last = v;
                b.hasLast = true;
                break;
            }
        }
    }
    return wrote;
}

}  // namespace engine
