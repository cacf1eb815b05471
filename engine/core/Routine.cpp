/*
 * Links nested routines into a chain: awaiting a child stores the parent as its continuation and
 * passes control straight to the child, whose final suspension passes it back. The state's leaf
 * follows each step, so the scheduler resumes the innermost routine. The awaitables just report
 * their suspension to the active scheduler.
 */
#include "engine/core/Routine.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/core/RoutineScheduler.h"

namespace engine {

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    if (p.continuation) {
        if (p.state) p.state->leaf = p.continuation;
        return p.continuation;
    }
    // A top routine has no parent, so control returns to the caller of resume(); its frame stays
    // suspended at its end, where top.done() can be asked.
    return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
    logError("a timed routine threw an exception");
    std::terminate();
}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = other.handle_;
        other.handle_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
    promise_type& child = handle_.promise();
    child.continuation = parent;
    child.state = parent.promise().state;
    if (child.state) child.state->leaf = handle_;
    return handle_;
}

void Wait::await_suspend(std::coroutine_handle<> h) const noexcept {
    RoutineScheduler::active().suspendCurrent(h, RoutineState::Waiting::Time, seconds);
}
void NextFrame::await_suspend(std::coroutine_handle<> h) const noexcept {
    RoutineScheduler::active().suspendCurrent(h, RoutineState::Waiting::Frame, 0.f);
}
void EndOfFrame::await_suspend(std::coroutine_handle<> h) const noexcept {
    RoutineScheduler::active().suspendCurrent(h, RoutineState::Waiting::EndOfFrame, 0.f);
}

bool RoutineHandle::running() const {
    auto s = state_.lock();
    return s && !s->finished;
}

RoutineState::~RoutineState() { destroyFrames(); }

void RoutineState::destroyFrames() {
    // A nested frame is owned by the Routine awaited in its parent's frame, so destroying top
    // takes the whole chain.
    if (top) top.destroy();
    top = {};
    leaf = {};
}

}  // namespace engine
