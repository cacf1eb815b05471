#pragma once
// The run's one seeded random generator. Nothing in game logic reads the wall clock.

#include <cstdint>
#include <random>

#include <glm/glm.hpp>

namespace engine {

class Random {
public:
    explicit Random(uint64_t seed = 1) : gen_(seed) {}
    void seed(uint64_t s) { gen_.seed(s); }

    /// Uniform in [min, max] (the bounds may come in either order).
    float range(float min, float max);
    /// Uniform integer in [min, max).
    int rangeInt(int min, int maxExclusive);
    float value() { return range(0.f, 1.f); }
    /// Uniform point inside the unit sphere.
    glm::vec3 insideUnitSphere();

private:
    std::mt19937_64 gen_;
};

}  // namespace engine
