/*
 * Keeps an agent's requested destination as plain values and flags for a later navigation update
 * to pick up; no path is planned here. Going live or not is passed on to NavWorld.
 */
#include "engine/nav/NavAgent.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/nav/NavWorld.h"

namespace engine {

bool NavAgent::setDestination(const glm::vec3& destination) {
    // Infinities are refused as well as NaN; the destination set before stays in force.
    if (!std::isfinite(destination.x) || !std::isfinite(destination.y) || !std::isfinite(destination.z)) {
        logError("NavAgent on \"" + object().path() + "\": a destination that is not a number is refused");
        return false;
    }
    // The exact comparison keeps a repeated call with the same point from raising
    // destinationChanged_ again.
    if (!hasDestination_ || destination != destination_) {
        destination_ = destination;
        hasDestination_ = true;
        destinationChanged_ = true;
    }
    return true;
}

void NavAgent::resetPath() {
    hasDestination_ = false;
    destinationChanged_ = false;
    arrived_ = false;
    remaining_ = 0.f;
}

void NavAgent::onLiveChanged(bool live) {
    // find() may give null, so switching off without a world does nothing.
    if (live) NavWorld::get().agentLive(*this, true);
    else if (NavWorld* w = NavWorld::find()) w->agentLive(*this, false);
}

void NavAgent::describe(Fields<NavAgent>& f) {
    f.field("speed", &NavAgent::speed).field("acceleration", &NavAgent::acceleration);
    f.field("angularSpeed", &NavAgent::angularSpeed).field("stoppingDistance", &NavAgent::stoppingDistance);
    f.field("radius", &NavAgent::radius).field("height", &NavAgent::height);
    f.field("isStopped", &NavAgent::isStopped);
}

}  // namespace engine
