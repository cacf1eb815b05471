#pragma once
// Timed routines as C++20 coroutines.
//
//   Routine Unit::fadeOut() {
//       co_await wait(0.5f);       // seconds of game time; wait(0) lasts until the next frame
//       co_await nextFrame();
//       co_await endOfFrame();     // after rendering, before removals
//       co_await otherRoutine();   // runs a nested routine to its end
//   }
//   startRoutine(fadeOut());
//
// Calling a routine function only makes the routine (it starts suspended). `startRoutine` of a
// behaviour runs it up to its first suspension at once; from then on it belongs to that
// behaviour: paused while the owner's object is inactive, ended when the owner is removed.
// A suspended routine never resumes in the frame in which it suspended (except that a routine
// waiting for the end of the frame resumes at the end of the frame it suspended in).
//
// Because of known coroutine bugs of g++ 12, routines are lazy, the awaitables below are small
// plain values, and each `co_await` should be a statement of its own; no coroutine lambdas.

#include <coroutine>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class Behaviour;
struct RoutineState;

class Routine {
public:
    struct promise_type {
        std::coroutine_handle<> continuation;  ///< the routine awaiting this one, if nested
        RoutineState*           state = nullptr;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool valid() const { return bool(handle_); }
    Handle release() { Handle h = handle_; handle_ = {}; return h; }

    // Awaiting a routine runs it inside the awaiting one until it ends.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() noexcept {}

private:
    Handle handle_;
};

/// Suspends for `seconds` of game time (time scale 0 stands it still).
struct Wait {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const noexcept;
    void await_resume() const noexcept {}
};
/// Suspends until the routine step of the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const noexcept;
    void await_resume() const noexcept {}
};
/// Suspends until the end of the frame (after rendering, before removals).
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const noexcept;
    void await_resume() const noexcept {}
};

inline Wait       wait(float seconds) { return Wait{seconds}; }
inline NextFrame  nextFrame() { return {}; }
inline EndOfFrame endOfFrame() { return {}; }

/// A started routine, as seen from outside: lets its owner stop it.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineState> s) : state_(std::move(s)) {}
    bool running() const;  ///< started and neither finished nor stopped
    std::shared_ptr<RoutineState> state() const { return state_.lock(); }

private:
    std::weak_ptr<RoutineState> state_;
};

/// Engine-side bookkeeping of one started routine.
struct RoutineState {
    enum class Waiting { Nothing, Time, Frame, EndOfFrame };

    std::coroutine_handle<> top;    ///< the started routine; owned, destroyed at the end
    std::coroutine_handle<> leaf;   ///< the innermost nested routine, resumed next
    Behaviour*   owner = nullptr;
    Waiting      waiting = Waiting::Nothing;
    double       wakeTime = 0;      ///< game time, for Waiting::Time
    uint64_t     suspendFrame = 0;
    bool         running = false;   ///< inside a resume right now
    bool         finished = false;
    bool         stopRequested = false;
    std::string  invokeName;        ///< set for routines behind invoke / invokeRepeating

    ~RoutineState();
    void destroyFrames();
};

}  // namespace engine
