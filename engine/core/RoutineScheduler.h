#pragma once
// Keeps the started routines of the running world and resumes them at their moments of the
// frame. Waiting on a timer costs nothing per frame until the timer is due (a heap by wake time).

#include <cstdint>
#include <memory>
#include <queue>
#include <vector>

#include "engine/core/Routine.h"

namespace engine {

class Time;

class RoutineScheduler {
public:
    explicit RoutineScheduler(const Time& time) : time_(time) {}
    ~RoutineScheduler();

    /// Starts a routine for `owner`: runs it to its first suspension now.
    std::shared_ptr<RoutineState> start(Behaviour& owner, Routine routine);
    /// Stops one routine (its frames are destroyed, or after the current resume if it is running).
    void stop(RoutineState& state);

    /// Resumes routines waiting for game time or the next frame (the frame's routine step).
    void resumeTimed();
    /// Resumes routines waiting for the end of the frame.
    void resumeEndOfFrame();

    /// Called by the awaitables: the routine being run now suspends.
    void suspendCurrent(std::coroutine_handle<> leaf, RoutineState::Waiting what, float seconds);
    /// The routine being run now (null between routine steps).
    RoutineState* current() const { return current_; }
    static RoutineScheduler& active();

    size_t pendingCount() const;  ///< routines waiting for anything (for statistics)

private:
    struct Timer {
        double   wake;
        uint64_t seq;
        std::shared_ptr<RoutineState> state;
    };
    struct TimerLater { bool operator()(const Timer& a, const Timer& b) const {
        return a.wake != b.wake ? a.wake > b.wake : a.seq > b.seq; } };

    void resume(const std::shared_ptr<RoutineState>& state);
    /// False when the owner's object is inactive (the routine is paused instead).
    bool ownerReady(const RoutineState& s) const;

    const Time& time_;
    RoutineState* current_ = nullptr;
    std::shared_ptr<RoutineState> currentShared_;
    std::priority_queue<Timer, std::vector<Timer>, TimerLater> timers_;
    std::vector<std::shared_ptr<RoutineState>> nextFrame_;
    std::vector<std::shared_ptr<RoutineState>> endOfFrame_;
    std::vector<std::shared_ptr<RoutineState>> paused_;
    uint64_t seq_ = 0;
};

}  // namespace engine
