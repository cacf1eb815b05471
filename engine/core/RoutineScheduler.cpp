/*
 * Runs each started routine until it suspends, then files it by what it waits for: a heap of
 * timers, a next-frame list or an end-of-frame list. During resume() the awaitable reports to
 * suspendCurrent(), which records the innermost handle and the reason. The two resume steps take
 * entries out, drop those finished meanwhile and park those with an inactive owner in paused_,
 * which resumeTimed() goes through first. Entries share ownership of the state, so it can still be
 * read after a stop.
 */
#include "engine/core/RoutineScheduler.h"

#include <algorithm>

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"

namespace engine {
namespace {
// Game time is a sum of frame times; a routine due "now" must not slip a frame on rounding.
constexpr double timeSlack = 1e-6;
}  // namespace

RoutineScheduler::~RoutineScheduler() = default;

RoutineScheduler& RoutineScheduler::active() { return Engine::get().routines(); }

std::shared_ptr<RoutineState> RoutineScheduler::start(Behaviour& owner, Routine routine) {
    auto state = std::make_shared<RoutineState>();
    if (!routine.valid()) { state->finished = true; return state; }
    Routine::Handle h = routine.release();
    h.promise().state = state.get();
    state->top = h;
    state->leaf = h;
    state->owner = &owner;
    resume(state);
    return state;
}

void RoutineScheduler::stop(RoutineState& state) {
    if (state.finished) return;
    state.stopRequested = true;
    // A coroutine must not be destroyed while it is executing, so a routine that stops itself is
    // just marked here and resume() cleans up once control is back.
    if (!state.running) {
        state.finished = true;
        state.destroyFrames();
    }
}

void RoutineScheduler::resume(const std::shared_ptr<RoutineState>& state) {
    if (state->finished || !state->leaf) return;
    // A routine may start another one from its body, which calls resume() again inside this call;
    // the outer routine is saved here and restored at the end.
    RoutineState* outer = current_;
    std::shared_ptr<RoutineState> outerShared = std::move(currentShared_);
    current_ = state.get();
    // suspendCurrent() files this shared pointer, so the queue keeps the waiting state alive.
    currentShared_ = state;
    state->waiting = RoutineState::Waiting::Nothing;
    state->running = true;
    state->leaf.resume();
    state->running = false;
    if (state->top.done() || state->stopRequested) {
        state->finished = true;
        state->destroyFrames();
    }
    current_ = outer;
    currentShared_ = std::move(outerShared);
}

void RoutineScheduler::suspendCurrent(std::coroutine_handle<> leaf, RoutineState::Waiting what, float seconds) {
    if (!current_) {
        logError("a routine awaited outside the routine scheduler; it will never resume");
        return;
    }
    RoutineState& s = *current_;
    s.leaf = leaf;
    s.waiting = what;
    s.suspendFrame = time_.frameCount();
    switch (what) {
        case RoutineState::Waiting::Time:
            // A negative wait counts as 0.
            s.wakeTime = time_.gameTimePrecise() + std::max(0.f, seconds);
            // Equal wake times are ordered by seq, so routines due together resume in the order
            // they suspended.
            timers_.push({s.wakeTime, seq_++, currentShared_});
            break;
        case RoutineState::Waiting::Frame: nextFrame_.push_back(currentShared_); break;
        case RoutineState::Waiting::EndOfFrame: endOfFrame_.push_back(currentShared_); break;
        case RoutineState::Waiting::Nothing: break;
    }
}

bool RoutineScheduler::ownerReady(const RoutineState& s) const {
    return s.owner && s.owner->object().activeInHierarchy();
}

void RoutineScheduler::resumeTimed() {
    const uint64_t frame = time_.frameCount();
    const double now = time_.gameTimePrecise();

    // Paused routines whose owner is active again go first: their moment has passed already.
    if (!paused_.empty()) {
        std::vector<std::shared_ptr<RoutineState>> still;
        // Resumed routines can add to paused_ through nested starts or stops elsewhere, so the
        // loop walks a list of its own.
        auto list = std::move(paused_);
        paused_.clear();
        for (auto& s : list) {
            if (s->finished) continue;
            if (ownerReady(*s)) resume(s);
            else still.push_back(std::move(s));
        }
        for (auto& s : still) paused_.push_back(std::move(s));
    }

    std::vector<Timer> notYet;  // due by time but suspended in this very frame
    while (!timers_.empty() && timers_.top().wake <= now + timeSlack) {
        Timer t = timers_.top();
        timers_.pop();
        RoutineState& s = *t.state;
        // The entry is stale if the routine was stopped or no longer waits for exactly this time.
        if (s.finished || s.waiting != RoutineState::Waiting::Time || s.wakeTime != t.wake) continue;
        // wait(0) in frame 10 at game time 2.0 gets wake time 2.0 and is due at once, but
        // suspendFrame 10 holds it back until frame 11. Pushing it straight back would make this
        // loop pop it forever.
        if (s.suspendFrame >= frame) { notYet.push_back(std::move(t)); continue; }
        if (!ownerReady(s)) { paused_.push_back(t.state); continue; }
        resume(t.state);
    }
    for (auto& t : notYet) timers_.push(std::move(t));

    if (!nextFrame_.empty()) {
        // Resumed routines that await the next frame again append to nextFrame_, so the old
        // entries are moved out before the walk.
        auto list = std::move(nextFrame_);
        nextFrame_.clear();
        for (auto& s : list) {
            if (s->finished || s->waiting != RoutineState::Waiting::Frame) continue;
            if (s->suspendFrame >= frame) { nextFrame_.push_back(s); continue; }
            if (!ownerReady(*s)) { paused_.push_back(s); continue; }
            resume(s);
        }
    }
}

void RoutineScheduler::resumeEndOfFrame() {
    if (endOfFrame_.empty()) return;
    auto list = std::move(endOfFrame_);
    endOfFrame_.clear();
    // Routines that wait for the end of the frame again from here resume at the next frame's end.
    for (auto& s : list) {
        if (s->finished || s->waiting != RoutineState::Waiting::EndOfFrame) continue;
        if (!ownerReady(*s)) { paused_.push_back(s); continue; }
        resume(s);
    }
}

size_t RoutineScheduler::pendingCount() const {
    return timers_.size() + nextFrame_.size() + endOfFrame_.size() + paused_.size();
}

}  // namespace engine
