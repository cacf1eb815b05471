#pragma once
// A particle system: emits particles from a sphere or a cone at its object's position, moves them
// in world space and draws them as camera-facing quads. It simulates in game time in every run
// mode (headless included), so play, stop and the playing state behave the same everywhere.
//
// In content: {"type": "ParticleSystem", "emissionRate": 30, "startLifetime": [0.5, 1],
//              "startSpeed": 2, "startSize": 0.4, "startColor": [0.7, 0.6, 0.5, 0.8],
//              "endColor": [0.7, 0.6, 0.5, 0], "shape": "cone", "coneAngle": 25}

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/render/Material.h"

namespace engine {

class RenderRegistry;

/// A value picked uniformly in [min, max]; content gives a number or [min, max].
struct FloatRange {
    float min = 0.f, max = 0.f;
    FloatRange() = default;
    FloatRange(float v) : min(v), max(v) {}
    FloatRange(float a, float b) : min(a), max(b) {}
    bool operator==(const FloatRange&) const = default;
};
template <> struct Codec<FloatRange> {
    static bool read(FloatRange& v, const Json& j, ReadContext& ctx);
    static Json write(const FloatRange& v, WriteContext&) { return v.min == v.max ? Json(v.min) : Json::array({v.min, v.max}); }
    static void copy(FloatRange& d, const FloatRange& s, const CopyMap&) { d = s; }
};

enum class EmitterShape { Sphere, Cone };

struct Particle {
    glm::vec3 position{0.f};  ///< [Unit: m] world
    glm::vec3 velocity{0.f};  ///< [Unit: m/s]
    float age = 0.f;          ///< [Unit: s]
    float lifetime = 1.f;     ///< [Unit: s]
    float size = 1.f;         ///< [Unit: m] at birth
    float spin = 0.f;         ///< [Unit: rad] fixed rotation of the quad
};

class ParticleSystem final : public Component {
public:
    bool  playOnAwake = true;  ///< plays whenever it becomes live
    bool  looping = true;
    float duration = 2.f;      ///< [Unit: s] [Limit: > 0] one emission cycle
    float emissionRate = 10.f; ///< [Unit: 1/s] [Limit: >= 0] particles per second while emitting
    int   burst = 0;           ///< [Limit: >= 0] particles emitted at once at the start of each cycle
    int   maxParticles = 500;  ///< [Limit: >= 0] emission pauses while this many are alive
    float gravity = 0.f;       ///< factor of 9.81 m/s² downward

private:
    // What a step reads and writes, beside the settings above that it reads: with them about
    // two cache lines, the rest of the system (colours, shape, material) stays out of the step.
    std::vector<Particle> particles_;
    bool     playing_ = false;
    bool     emitting_ = false;
    float    time_ = 0.f;
    float    emitDebt_ = 0.f;
    uint64_t rng_ = 0;

public:
    FloatRange startLifetime{1.f};  ///< [Unit: s]
    FloatRange startSpeed{2.f};     ///< [Unit: m/s]
    FloatRange startSize{0.3f};     ///< [Unit: m]
    Color startColor{1.f, 1.f, 1.f, 1.f};  ///< colour at birth (sRGB, alpha)
    Color endColor{1.f, 1.f, 1.f, 0.f};    ///< colour at death; the colour runs linearly between
    float endSize = 1.f;       ///< [Limit: >= 0] size at death as a factor of the size at birth
    EmitterShape shape = EmitterShape::Cone;
    float radius = 0.1f;       ///< [Unit: m] [Limit: >= 0] of the emitting sphere or the cone's base
    float coneAngle = 25.f;    ///< [Unit: deg] [Limit: 0 … 90] half angle around the object's up axis
    Material material{Color{1.f, 1.f, 1.f, 1.f}, Shader::tryFind("Particles/Alpha")};
    int   seed = 0;            ///< 0: derived from the object's creation order

    void play();               ///< starts a new cycle unless already playing
    void stop(bool clear = false);  ///< stops emitting; live particles finish unless `clear`
    void clear();              ///< removes every live particle
    void emit(int count);      ///< emits now, playing or not
    /// True from play() until stop(), or until a finished cycle's last particle dies.
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return emitting_; }
    bool isAlive() const { return playing_ || !particles_.empty(); }
    float time() const { return time_; }  ///< [Unit: s] into the current cycle
    const std::vector<Particle>& particles() const { return particles_; }

    /// Advances the simulation by `dt` seconds of game time (the renderer module calls it).
    void simulate(float dt);
    /// Asks for the memory `simulate` reads, a few systems ahead of the one being simulated:
    /// `object` the part of the system a step reads, else the particles (once that has arrived).
    void prefetch(bool object) const;
    /// Colour and size factor at a fraction 0 … 1 of a particle's life.
    Color colorAt(float lifeFraction) const;
    float sizeAt(float lifeFraction) const;

    static void describe(Fields<ParticleSystem>& f);

protected:
    void onLiveChanged(bool live) override;

private:
    friend class RenderRegistry;
    float random01();
    glm::vec3 randomDirection();

    size_t   registrySlot_ = SIZE_MAX;
    size_t   awakeSlot_ = SIZE_MAX;              ///< in the registry's awake list
    RenderRegistry* registry_ = nullptr;         ///< the registry it is in, if any
};

}  // namespace engine
