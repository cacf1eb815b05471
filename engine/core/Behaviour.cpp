/*
 * Runs a behaviour's timed routines and its operations called by name. startRoutine and
 * invokeRepeating both hand a coroutine to the engine's scheduler and keep its shared state in
 * routines_ unless it has already finished. A delayed call is such a routine too, marked by a
 * non-empty invokeName, which is how cancelInvoke and isInvoking tell it from plain routines.
 */
#include "engine/core/Behaviour.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace engine {

Behaviour::~Behaviour() {
    for (auto& s : routines_) {
        s->owner = nullptr;
        if (!s->finished) {
            s->stopRequested = true;
            // A routine that is running now may be the very code destroying this behaviour, so its
            // frames must not be freed under it; it only gets the stop request.
            if (!s->running) { s->finished = true; s->destroyFrames(); }
        }
    }
}

RoutineHandle Behaviour::startRoutine(Routine routine) {
    // Finished states are dropped here, so that repeated starts do not grow the list without end.
    std::erase_if(routines_, [](const std::shared_ptr<RoutineState>& s) { return s->finished; });
    auto state = Engine::get().routines().start(*this, std::move(routine));
    if (!state->finished) routines_.push_back(state);
    return RoutineHandle(state);
}

void Behaviour::stopRoutine(const RoutineHandle& handle) {
    if (auto s = handle.state(); s && s->owner == this) Engine::get().routines().stop(*s);
}

void Behaviour::stopAllRoutines() {
    auto list = routines_;  // stopping may run nothing, but keep the list stable anyway
    for (auto& s : list) Engine::get().routines().stop(*s);
    std::erase_if(routines_, [](const std::shared_ptr<RoutineState>& s) { return s->finished; });
}

bool Behaviour::call(std::string_view operation, const OpArg& arg) { return callOperation(*this, operation, arg); }

// The operation is taken by value so that the coroutine frame owns the text across waits. A
// firstDelay of 2 and a period of 0.5 call it at about 2, 2.5 and 3 seconds; a period of 0 calls
// it once.
Routine Behaviour::invokeLoop(std::string operation, float firstDelay, float period) {
    co_await wait(firstDelay);
    while (true) {
        call(operation);
        if (period <= 0.f) co_return;
        co_await wait(period);
    }
}

void Behaviour::invoke(std::string_view operation, float delay) { invokeRepeating(operation, delay, 0.f); }

void Behaviour::invokeRepeating(std::string_view operation, float firstDelay, float period) {
    // Checked up front, so a wrong name is reported at the request and not after the delay.
    if (!typeInfo() || !typeInfo()->table.op(operation)) {
        logError("cannot invoke \"" + std::string(operation) + "\": " + typeName() + " has no such operation");
        return;
    }
    // The name is set before the routine runs, so a cancel from inside the first call finds it.
    auto state = Engine::get().routines().start(*this, invokeLoop(std::string(operation), firstDelay, period));
    if (!state->finished) {
        state->invokeName = std::string(operation);
        routines_.push_back(state);
    }
}

void Behaviour::cancelInvoke(std::string_view operation) {
    for (auto& s : routines_)
        if (!s->invokeName.empty() && (operation.empty() || s->invokeName == operation))
            Engine::get().routines().stop(*s);
}

bool Behaviour::isInvoking(std::string_view operation) const {
    for (const auto& s : routines_)
        if (!s->finished && !s->invokeName.empty() && (operation.empty() || s->invokeName == operation)) return true;
    return false;
}

}  // namespace engine
