/*
 * Passes navigation calls on to the single NavWorld and keeps no state here; only point sampling
 * adds checks of its own around the world's search.
 */
#include "engine/nav/Navigation.h"

#include <cmath>

#include "engine/core/Fields.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavSurface.h"
#include "engine/nav/NavWorld.h"

namespace engine {

NavSettings& Navigation::settings() { return NavWorld::get().settings(); }

bool Navigation::build() { return NavWorld::get().build(); }

bool Navigation::hasMesh() { return NavWorld::get().hasMesh(); }

bool Navigation::samplePosition(const glm::vec3& point, float maxDistance, glm::vec3& onMesh) {
    // Negated so that NaN is refused along with negative distances; 0 passes.
    if (!(maxDistance >= 0.f)) return false;
    glm::vec3 found;
    const float vertical = maxDistance + NavWorld::get().settings().agentHeight;
    if (!NavWorld::get().nearest(point, {maxDistance, vertical, maxDistance}, found)) return false;
    // Only horizontal distance counts here: with maxDistance 1, a hit 0.9 off in both x and z is
    // about 1.27 away and refused, leaving onMesh unchanged.
    if (std::hypot(found.x - point.x, found.z - point.z) > maxDistance) return false;
    onMesh = found;
    return true;
}

float Navigation::lastBuildMilliseconds() { return NavWorld::get().lastBuildMilliseconds(); }

int Navigation::polygonCount() { return NavWorld::get().polygonCount(); }

uint64_t Navigation::pathPlans() { return NavWorld::get().pathPlans(); }

int Navigation::crowdCapacity() { return NavWorld::get().crowdCapacity(); }

void registerNavTypes() {
    registerType<NavAgent>("NavAgent");
    registerType<NavSurface>("NavSurface");
}

}  // namespace engine
