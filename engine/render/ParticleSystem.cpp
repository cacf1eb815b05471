/*
 * Runs a particle effect on the CPU. play() starts a cycle and wakes the system in the registry;
 * simulate() ages and moves the live particles, then turns the elapsed time into emit() calls,
 * which append to the same list. When a cycle ends without looping, emission stops first and the
 * playing state lasts until the list is empty, while stop() ends both at once. Ceasing to be live
 * empties the system before it leaves the registry.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Prefetch.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/render/RenderRegistry.h"
#include "engine/render/Renderer.h"

namespace engine {

// The range is stored before its order is checked, so v has already changed when [3, 1] fails.
bool Codec<FloatRange>::read(FloatRange& v, const Json& j, ReadContext& ctx) {
    if (j.is_number()) {
        v = FloatRange(j.get<float>());
        return true;
    }
    if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
        v = FloatRange(j[0].get<float>(), j[1].get<float>());
        if (v.max < v.min) return ctx.fail("the range's minimum is above its maximum");
        return true;
    }
    return ctx.fail("expected a number or [min, max]");
}

void ParticleSystem::describe(Fields<ParticleSystem>& f) {
    f.field("playOnAwake", &ParticleSystem::playOnAwake).field("looping", &ParticleSystem::looping);
    f.field("duration", &ParticleSystem::duration).field("emissionRate", &ParticleSystem::emissionRate);
    f.field("burst", &ParticleSystem::burst).field("maxParticles", &ParticleSystem::maxParticles);
    f.field("startLifetime", &ParticleSystem::startLifetime).field("startSpeed", &ParticleSystem::startSpeed);
    f.field("startSize", &ParticleSystem::startSize).field("startColor", &ParticleSystem::startColor);
    f.field("endColor", &ParticleSystem::endColor).field("endSize", &ParticleSystem::endSize);
    f.field("gravity", &ParticleSystem::gravity);
    f.enumField("shape", &ParticleSystem::shape, {{"sphere", EmitterShape::Sphere}, {"cone", EmitterShape::Cone}});
    f.field("radius", &ParticleSystem::radius).field("coneAngle", &ParticleSystem::coneAngle);
    f.field("material", &ParticleSystem::material).field("seed", &ParticleSystem::seed);
    f.op("Play", &ParticleSystem::play).op("Stop", &ParticleSystem::stop).op("Clear", &ParticleSystem::clear);
}

// State 0 marks an unseeded stream: the first draw seeds it, as xorshift could not leave zero by
// itself. Changing seed after that does not restart the stream.
float ParticleSystem::random01() {
    // xorshift64*: each system has its own stream, so effects never disturb the game's random numbers.
    if (rng_ == 0) rng_ = 0x9E3779B97F4A7C15ull ^ (uint64_t(seed != 0 ? seed : int(serial())) * 0xD1B54A32D192ED03ull);
    rng_ ^= rng_ >> 12;
    rng_ ^= rng_ << 25;
    rng_ ^= rng_ >> 27;
    // The top 24 bits fit a float exactly, so the result is at least 0 and stays below 1.
    return float((rng_ * 0x2545F4914F6CDD1Dull) >> 40) / float(1ull << 24);
}

// A uniform height with a uniform angle covers the sphere evenly; two uniform angles would crowd
// the poles.
glm::vec3 ParticleSystem::randomDirection() {
    const float z = random01() * 2.f - 1.f, a = random01() * 6.2831853f;
    const float r = std::sqrt(std::max(0.f, 1.f - z * z));
    return {r * std::cos(a), z, r * std::sin(a)};
}

// Does nothing while the particles of a finished cycle are still dying, since playing_ is true
// until then. After stop() it starts at once and keeps the remaining particles.
void ParticleSystem::play() {
    if (playing_) return;
    playing_ = true;
    emitting_ = true;
    time_ = 0.f;
    emitDebt_ = 0.f;
    if (registry_) registry_->wake(*this);
    if (burst > 0) emit(burst);
}

void ParticleSystem::stop(bool clearParticles) {
    playing_ = false;
    emitting_ = false;
    if (clearParticles) clear();
}

void ParticleSystem::clear() { particles_.clear(); }

// Particles beyond maxParticles are dropped, not postponed: with 495 of 500 alive, a burst of 10
// adds 5. The order of the random draws decides what a given seed produces, so reordering them
// changes existing effects.
void ParticleSystem::emit(int count) {
    if (count <= 0 || !isLive()) return;
    const Transform& t = transform();
    const glm::vec3 origin = t.position();
    const glm::quat rotation = t.rotation();
    const float half = glm::radians(std::clamp(coneAngle, 0.f, 90.f));
    for (int i = 0; i < count && int(particles_.size()) < maxParticles; ++i) {
        Particle p;
        glm::vec3 dir;
        glm::vec3 offset;
        if (shape == EmitterShape::Sphere) {
            dir = randomDirection();
            // The cube root spreads the points evenly through the volume; a plain factor would
            // gather them at the centre.
            offset = dir * radius * std::cbrt(random01());
        } else {
            // Uniform over the cap of directions within the half angle around +Y.
            const float cosA = 1.f - random01() * (1.f - std::cos(half));
            const float sinA = std::sqrt(std::max(0.f, 1.f - cosA * cosA));
            const float a = random01() * 6.2831853f;
            dir = rotation * glm::vec3(sinA * std::cos(a), cosA, sinA * std::sin(a));
            // The square root does the same for the disc's area: a draw of 0.25 lands at half the
            // radius.
            const float rr = radius * std::sqrt(random01()), ra = random01() * 6.2831853f;
            offset = rotation * glm::vec3(rr * std::cos(ra), 0.f, rr * std::sin(ra));
        }
        auto pick = [this](const FloatRange& r) { return r.min + (r.max - r.min) * random01(); };
        p.position = origin + offset;
        p.velocity = dir * pick(startSpeed);
        p.lifetime = std::max(1e-3f, pick(startLifetime));
        p.size = std::max(0.f, pick(startSize));
        p.spin = random01() * 6.2831853f;
        particles_.push_back(p);
    }
    // (On a worker, during the system's own simulate, it is awake already and nothing is written.)
    if (registry_ && !particles_.empty()) registry_->wake(*this);
}

void ParticleSystem::prefetch(bool object) const {
    if (object) {
        const char* from = reinterpret_cast<const char*>(&looping);
        // Covers the members declared from looping through rng_, so a field that simulate() reads
        // is fetched only if declared between them.
        engine::prefetch(from, size_t(reinterpret_cast<const char*>(&rng_ + 1) - from));
        return;
    }
    const char* p = reinterpret_cast<const char*>(particles_.data());
    const char* end = reinterpret_cast<const char*>(particles_.data() + particles_.size());
    for (; p < end; p += 64) __builtin_prefetch(p, 1);
}

void ParticleSystem::simulate(float dt) {
    if (dt <= 0.f) return;
    const glm::vec3 fall(0.f, -9.81f * gravity * dt, 0.f);
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last particle fills the gap and i stays put, so that particle is still stepped
            // in this pass; list order is not kept.
            p = particles_.back();
            particles_.pop_back();
            continue;
        }
        p.velocity += fall;
        p.position += p.velocity * dt;
        ++i;
    }
    if (emitting_) {
        float left = dt;
        const float cycle = std::max(duration, 1e-3f);
        while (left > 0.f && emitting_) {
            // Cuts the step at the cycle's end so that bursts fall between cycles: with duration
            // 2, time 1.5 and dt 1, it runs 0.5 s, restarts, then runs the other 0.5 s.
            const float step = std::min(left, cycle - time_);
            // The fraction carries over: 30 per second at a dt of 1/60 adds 0.5 a step, giving one
            // particle every second step.
            emitDebt_ += emissionRate * step;
            const int n = int(emitDebt_);
            emitDebt_ -= float(n);
            emit(n);
            time_ += step;
            left -= step;
            if (time_ >= cycle - 1e-6f) {
                if (looping) {
                    time_ = 0.f;
                    if (burst > 0) emit(burst);
                } else {
                    emitting_ = false;
                }
            }
        }
    }
    if (!emitting_ && particles_.empty()) playing_ = false;
}

Color ParticleSystem::colorAt(float f) const {
    f = std::clamp(f, 0.f, 1.f);
    return {startColor.r + (endColor.r - startColor.r) * f, startColor.g + (endColor.g - startColor.g) * f,
            startColor.b + (endColor.b - startColor.b) * f, startColor.a + (endColor.a - startColor.a) * f};
}

float ParticleSystem::sizeAt(float f) const { return 1.f + (endSize - 1.f) * std::clamp(f, 0.f, 1.f); }

void ParticleSystem::onLiveChanged(bool live) {
    if (!Engine::exists()) return;
    if (live) {
        // Registration comes first because play() wakes the system through registry_.
        Engine::get().module<Renderer>().registry().add(*this);
        if (playOnAwake) play();
    } else {
        stop(true);
        if (Renderer* r = Engine::get().findModule<Renderer>()) r->registry().remove(*this);
    }
}

}  // namespace engine
