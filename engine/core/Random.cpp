/*
 * Draws all its values from the one generator, so the order of calls decides each result.
 */
#include "engine/core/Random.h"

#include <algorithm>

namespace engine {

float Random::range(float min, float max) {
    if (min > max) std::swap(min, max);
    // Equal bounds return without a draw, so the generator does not advance.
    if (min == max) return min;
    std::uniform_real_distribution<float> d(min, max);
    // Float rounding in the distribution can reach past the bound, hence the clamp.
    return std::clamp(d(gen_), min, max);
}

int Random::rangeInt(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    std::uniform_int_distribution<int> d(min, maxExclusive - 1);
    return d(gen_);
}

glm::vec3 Random::insideUnitSphere() {
    // Rejection sampling keeps the distribution uniform in volume.
    std::uniform_real_distribution<float> d(-1.f, 1.f);
    while (true) {
        const glm::vec3 p(d(gen_), d(gen_), d(gen_));
        if (glm::dot(p, p) <= 1.f) return p;
    }
}

}  // namespace engine
