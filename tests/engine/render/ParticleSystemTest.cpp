// Particle systems simulate in game time in headless runs: play, stop, emission and lifetimes.

#include "RenderFixture.h"

#include "engine/core/ContentLoader.h"
#include "engine/core/Workers.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"

using namespace engine;

// Simulates particle systems without a window and checks their counts, ages and positions after a
// known number of frames. make prepares a system on an inactive object and then activates it; the
// tests start it with play, emit or play-on-awake, run frames and read particles(). Frames advance
// game time by 1/60 s, so 30 frames are half a second. The Renderer's registry holds the list of
// awake systems, which one test follows as systems start, run dry and are destroyed.
struct ParticleSystems : RenderTest {
    // The object belongs to the engine, so the returned reference ends with the object or the
    // engine. A rate of 30 and a lifetime of 1 s settle at about 30 particles.
    ParticleSystem& make(bool playOnAwake = false) {
        // Set up while inactive, as content is, so play-on-awake sees the values.
        Object& o = e().createObject("Dust");
        o.setActive(false);
        ParticleSystem& p = o.add<ParticleSystem>();
        p.playOnAwake = playOnAwake;
        p.startLifetime = 1.f;
        p.emissionRate = 30.f;
        p.duration = 2.f;
        o.setActive(true);
        return p;
    }
};

TEST_F(ParticleSystems, PlayEmitsAtTheRateAndParticlesDie) {
    ParticleSystem& p = make();
    EXPECT_FALSE(p.isPlaying());
    e().runFrames(10);
    EXPECT_TRUE(p.particles().empty());

    p.play();
    EXPECT_TRUE(p.isPlaying());
    e().runFrames(30);  // half a second at 30 per second
    // The tolerance of one allows for a birth falling just before or after a frame boundary.
    EXPECT_NEAR(double(p.particles().size()), 15.0, 1.0);
    e().runFrames(60);  // lifetime 1 s: births and deaths balance
    EXPECT_NEAR(double(p.particles().size()), 30.0, 1.0);

    p.stop();
    EXPECT_FALSE(p.isPlaying());
    EXPECT_TRUE(p.isAlive());
    // One frame more than the 60 of a lifetime, so that even a particle born in the last frame
    // before stop has died.
    e().runFrames(61);
    EXPECT_TRUE(p.particles().empty()) << "the last particles live out their lifetime";
    EXPECT_FALSE(p.isAlive());
}

TEST_F(ParticleSystems, OneShotEndsAfterItsCycleAndLastParticle) {
    ParticleSystem& p = make();
    p.looping = false;
    p.duration = 0.5f;
    p.burst = 8;
    p.emissionRate = 0.f;
    p.play();
    // No frame has run yet: play itself releases the burst.
    EXPECT_EQ(p.particles().size(), 8u);
    // 40 frames are 0.67 s, beyond the 0.5 s cycle but short of the 1 s lifetime, so the system
    // counts as playing without emitting.
    e().runFrames(40);  // past the cycle; particles still alive
    EXPECT_TRUE(p.isPlaying());
    EXPECT_FALSE(p.isEmitting());
    // 70 frames in total are 1.17 s, which outlasts the burst's particles and so ends the playing
    // state.
    e().runFrames(30);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_TRUE(p.particles().empty());
}

TEST_F(ParticleSystems, TimeScaleZeroFreezesAndDisablingClears) {
    ParticleSystem& p = make(true);
    EXPECT_TRUE(p.isPlaying()) << "plays on becoming live";
    e().runFrames(20);
    const size_t count = p.particles().size();
    ASSERT_GT(count, 0u);
    // A copy, because the comparison below needs the value from before the frozen frames.
    const glm::vec3 first = p.particles()[0].position;
    e().time().setTimeScale(0.f);
    e().runFrames(20);
    EXPECT_EQ(p.particles().size(), count);
    EXPECT_EQ(p.particles()[0].position, first);
    e().time().setTimeScale(1.f);

    p.object().setActive(false);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_TRUE(p.particles().empty());
    p.object().setActive(true);
    // Activation starts it again because playOnAwake is set.
    EXPECT_TRUE(p.isPlaying());
}

TEST_F(ParticleSystems, IdleSystemsAreSkippedAndWakeWhenPlayedOrEmitted) {
    // Only systems that play or hold particles are simulated; each way of coming alive again must
    // bring a system back into the step, and one removed while awake must leave it.
    ParticleSystem& a = make();
    ParticleSystem& b = make();
    ParticleSystem& c = make(true);
    auto awake = [this] { return e().module<Renderer>().registry().awakeParticleSystems().size(); };
    e().runFrames(2);
    EXPECT_EQ(awake(), 1u) << "only the one playing on awake";

    a.play();  // played from code
    b.emit(3); // emitted while not playing
    EXPECT_EQ(awake(), 3u);
    e().runFrames(30);
    EXPECT_GT(a.particles().size(), 10u);
    EXPECT_EQ(b.particles().size(), 3u);
    // 30 frames at 1/60 s make 0.5 s.
    EXPECT_NEAR(b.particles()[0].age, 0.5f, 1e-3f) << "an emitted particle ages without play";
    e().runFrames(40);
    EXPECT_TRUE(b.particles().empty()) << "and dies at its lifetime";
    // After 70 frames b has run dry and dropped out; a and c still emit.
    EXPECT_EQ(awake(), 2u);

    // Unlike the plain stop, this leaves no particles to live out, so the system falls idle by the
    // next step.
    a.stop(true);
    e().runFrames(1);
    EXPECT_EQ(awake(), 1u);
    a.play();  // again after falling idle
    e().runFrames(10);
    EXPECT_FALSE(a.particles().empty());
    // Counted from the second play: 10 frames give 0.167 s, and the time of the first run is not
    // carried over.
    EXPECT_NEAR(a.time(), 10.f / 60.f, 1e-4f);

    // Played while inactive: it wakes when its object becomes active.
    b.object().setActive(false);
    b.play();
    b.object().setActive(true);
    e().runFrames(10);
    EXPECT_FALSE(b.particles().empty());

    e().destroyNow(c.object());
    // Removal takes effect without a frame, leaving a and b; the reference c must not be used from
    // here on.
    EXPECT_EQ(awake(), 2u);
    e().runFrames(5);  // nothing left pointing at the removed system
    EXPECT_EQ(awake(), 2u);
}

TEST_F(ParticleSystems, MotionColourAndSizeOverLife) {
    ParticleSystem& p = make();
    p.shape = EmitterShape::Cone;
    // Zero angle and zero radius take the randomness out of direction and start point, so x has to
    // stay at the emitter's 5.
    p.coneAngle = 0.f;
    p.radius = 0.f;
    p.startSpeed = 2.f;
    p.startColor = Color(1, 0, 0, 1);
    p.endColor = Color(0, 0, 1, 0);
    p.endSize = 3.f;
    p.object().transform().setPosition({5, 0, 0});
    // emit works without play, so the emission rate adds no further particles.
    p.emit(1);
    ASSERT_EQ(p.particles().size(), 1u);
    e().runFrames(30);
    const Particle& q = p.particles()[0];
    EXPECT_NEAR(q.position.x, 5.f, 1e-4f);
    EXPECT_NEAR(q.position.y, 1.f, 0.05f) << "up the cone's axis at 2 m/s for half a second";
    const Color mid = p.colorAt(0.5f);
    EXPECT_NEAR(mid.r, 0.5f, 1e-5f);
    EXPECT_NEAR(mid.b, 0.5f, 1e-5f);
    EXPECT_NEAR(mid.a, 0.5f, 1e-5f);
    // Halfway between a start size of 1, the default left unchanged here, and an end size of 3.
    EXPECT_NEAR(p.sizeAt(0.5f), 2.f, 1e-5f);
}

TEST_F(ParticleSystems, SameSeedSameParticlesOnAnyNumberOfThreads) {
    // Enough systems to fill several of the workers' chunks, each moving under its own emitter.
    auto run = [this](int threads) {
        Workers::setThreads(threads);
        // The old engine is destroyed first; assigning directly would construct the new one while
        // the old still exists.
        eng.reset();
        eng = std::make_unique<Engine>();
        eng->newScene("Again");
        std::vector<ParticleSystem*> systems;
        for (int i = 0; i < 300; ++i) {
            ParticleSystem& p = make(true);
            p.shape = i % 2 ? EmitterShape::Sphere : EmitterShape::Cone;
            p.startSpeed = FloatRange(1.f, 3.f);
            // A grid 20 wide and 15 deep, using integer division: system 47 stands at x 7, z 2.
            p.transform().setPosition({float(i % 20), 0.f, float(i / 20)});
            systems.push_back(&p);
        }
        std::vector<glm::vec3> out;
        for (int frame = 0; frame < 15; ++frame) {
            // Moves every seventh system each frame, so some emitters travel while others stand
            // still.
            for (size_t i = 0; i < systems.size(); i += 7) systems[i]->transform().setPosition({0.f, float(frame), 0.f});
            e().runFrames(1);
        }
        // Collected in creation order, so the result does not depend on which thread finished
        // first.
        for (const ParticleSystem* p : systems)
            for (const Particle& q : p->particles()) out.push_back(q.position);
        return out;
    };
    const auto a = run(1);
    ASSERT_FALSE(a.empty());
    // Positions must match exactly, without tolerance; repeating one thread also shows that a
    // rerun gives the same result.
    for (int threads : {1, 2, 4, 15}) EXPECT_EQ(run(threads), a) << threads << " threads";
    // The thread count is not part of the engine, so it is put back for later tests.
    Workers::setThreads(1);
}

TEST_F(ParticleSystems, ContentFields) {
    std::string error;
    auto o = ContentLoader::buildObject(Json::parse(R"({"name": "Dust", "components": [{"type": "ParticleSystem",
        "startLifetime": [0.5, 1], "startSize": 0.4, "shape": "sphere",
        "material": {"shader": "Particles/Additive"}}]})"), "templates/Dust.json", error);
    ASSERT_TRUE(o) << error;
    const ParticleSystem* p = o->get<ParticleSystem>();
    // A pair in the content becomes a range, a single number a range built from that one value.
    EXPECT_EQ(p->startLifetime, FloatRange(0.5f, 1.f));
    EXPECT_EQ(p->startSize, FloatRange(0.4f));
    EXPECT_EQ(p->shape, EmitterShape::Sphere);
    EXPECT_EQ(p->material.shader->blend(), BlendMode::Additive);

    // A range whose minimum exceeds its maximum is refused, and the error gives the path to the
    // field.
    EXPECT_FALSE(ContentLoader::buildObject(Json::parse(R"({"name": "Bad", "components": [{"type": "ParticleSystem",
        "startLifetime": [2, 1]}]})"), "templates/Bad.json", error));
    EXPECT_NE(error.find("/components/0/startLifetime"), std::string::npos) << error;
}
