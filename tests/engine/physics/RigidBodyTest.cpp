// Rigid bodies: forces, flight under gravity, sweeps of fast bodies, pose written back.

#include "PhysicsScene.h"

using engine::ForceMode;
using engine::Physics;
using engine::RigidBody;

namespace {

struct RigidBodyTest : PhysicsScene {
    /// A small dynamic body (an arrow head) of 1 kg.
    engine::Object& dart(const std::string& name, const glm::vec3& at, bool trigger = false, float radius = 0.05f) {
        engine::Object& o = sphere(name, at, radius, trigger);
        o.add<RigidBody>();
        return o;
    }
};

/// Notes where its object was when it first touched the battle ground.
struct Landing : engine::Behaviour {
    bool      landed = false;
    glm::vec3 where{0.f};
    void onTriggerEnter(engine::Collider& other) override {
        if (landed || !other.object().compareTag("Battle ground")) return;
        landed = true;
        where = transform().position();
    }
};

}  // namespace

TEST_F(RigidBodyTest, ForceActsOverOneStepAndImpulseAtOnce) {
    struct Case { ForceMode mode; float mass; glm::vec3 push; glm::vec3 velocity; };
    const Case cases[] = {
        {ForceMode::Force, 2.f, {100, 0, 0}, {1, 0, 0}},    // 100 × 0.02 / 2
        {ForceMode::Force, 0.5f, {0, 0, 25}, {0, 0, 1}},     // 25 × 0.02 / 0.5
        {ForceMode::Impulse, 2.f, {0, 6, 0}, {0, 3, 0}},     // 6 / 2
    };
    for (const Case& c : cases) {
        engine::Object& o = dart("Dart", {0, 10, 0});
        auto& body = *o.get<RigidBody>();
        body.setMass(c.mass);
        body.setUseGravity(false);
        body.addForce(c.push, c.mode);
        e().runFrame();
        EXPECT_NEAR(glm::distance(body.velocity(), c.velocity), 0.f, 1e-4f);
        e().runFrame();  // an ordinary force lasts one step only
        EXPECT_NEAR(glm::distance(body.velocity(), c.velocity), 0.f, 1e-4f);
        e().destroyNow(o);
    }
}

TEST_F(RigidBodyTest, ArrowPushedByAForceLandsWhereTheEquationsOfMotionPutIt) {
    ground();
    engine::Object& arrow = dart("Arrow", {0, 1.5f, 0}, /*trigger*/ true);
    auto& landing = arrow.add<Landing>();
    auto& body = *arrow.get<RigidBody>();
    body.setMass(0.5f);
    const glm::vec3 force{0, 60, 275};  // a launch of 10 m: (0, 12 d, 55 d) / 2
    body.addForce(force);

    const float dt = engine::Time::physicsStep, g = 9.81f;
    const glm::vec3 v0 = force * dt / body.mass();  // (0, 2.4, 11) m/s
    // Mid-flight, after n steps of semi-implicit Euler (the force and gravity both act in step 1).
    const int n = 20;
    e().runFrames(n);
    const float y = 1.5f + dt * (n * v0.y - g * dt * n * (n + 1) / 2.f);
    EXPECT_NEAR(arrow.transform().position().z, n * dt * v0.z, 1e-3f);
    EXPECT_NEAR(arrow.transform().position().y, y, 1e-3f);

    // Landing: where y(t) = 1.5 + v0.y t - g t² / 2 reaches the ground.
    for (int i = 0; i < 200 && !landing.landed; ++i) e().runFrame();
    ASSERT_TRUE(landing.landed);
    const float t = (v0.y + std::sqrt(v0.y * v0.y + 2.f * g * 1.5f)) / g;
    EXPECT_NEAR(landing.where.z, v0.z * t, v0.z * dt + 0.1f);  // within one step of travel
    EXPECT_NEAR(landing.where.x, 0.f, 1e-4f);
}

TEST_F(RigidBodyTest, FastSmallBodiesDoNotPassThroughAUnitWithoutAContact) {
    // At 30 m/s a step moves 0.6 m: the dart is before the unit at one step and past it at the
    // next, never overlapping it at a step's end.
    struct Case { const char* what; bool dartTrigger, unitTrigger; };
    const Case cases[] = {{"trigger dart, solid unit", true, false}, {"solid dart, trigger unit", false, true}};
    for (const Case& c : cases) {
        engine::Object& unit = e().createObject("Unit");
        unit.transform().setPosition({0, 1, 4.45f});
        auto& capsule = unit.add<engine::CapsuleCollider>();
        capsule.setRadius(0.2f);
        capsule.setTrigger(c.unitTrigger);
        auto& unitLog = unit.add<TriggerLog>();
        engine::Object& d = dart("Dart", {0, 1, -0.05f}, c.dartTrigger);
        auto& dartLog = d.add<TriggerLog>();
        auto& body = *d.get<RigidBody>();
        body.setUseGravity(false);
        body.setVelocity({0, 0, 30});
        e().runFrames(15);
        EXPECT_EQ(unitLog.calls, (std::vector<std::string>{"enter Dart", "exit Dart"})) << c.what;
        EXPECT_EQ(dartLog.calls, (std::vector<std::string>{"enter Unit", "exit Unit"})) << c.what;
        e().destroyNow(unit);
        e().destroyNow(d);
    }
}

TEST_F(RigidBodyTest, FastSolidBodyIsStoppedByASolidUnit) {
    engine::Object& unit = e().createObject("Unit");
    unit.transform().setPosition({0, 1, 4.45f});
    unit.add<engine::CapsuleCollider>().setRadius(0.2f);
    engine::Object& d = dart("Dart", {0, 1, -0.05f});
    d.get<RigidBody>()->setUseGravity(false);
    d.get<RigidBody>()->setVelocity({0, 0, 30});
    e().runFrames(30);
    EXPECT_LT(d.transform().position().z, 4.45f);
}

TEST_F(RigidBodyTest, DynamicBodyWritesItsPoseBackAndFollowsCodeMoves) {
    ground();
    engine::Object& ball = dart("Ball", {0, 5, 0}, false, 0.5f);
    e().runSeconds(3.f);
    EXPECT_NEAR(ball.transform().position().y, 0.5f, 0.05f);  // at rest on the ground

    ball.transform().setPosition({20, 3, 20});  // moved by code: the body goes there
    e().runFrame();
    EXPECT_NEAR(ball.transform().position().x, 20.f, 1e-3f);
    EXPECT_LT(ball.transform().position().y, 3.f);
    e().runSeconds(2.f);
    EXPECT_NEAR(ball.transform().position().y, 0.5f, 0.05f);
}

TEST_F(RigidBodyTest, KinematicBodyStopsAndFollowsItsParent) {
    // The arrow that sticks: velocity zero, kinematic, child of the unit it hit.
    engine::Object& unit = box("Unit", {0, 1, 10}, {1, 2, 1});
    engine::Object& arrow = dart("Arrow", {0, 20, 0});
    auto& body = *arrow.get<RigidBody>();
    body.setVelocity({3, 0, 0});
    e().runFrames(5);
    body.setVelocity({0, 0, 0});
    body.setKinematic(true);
    arrow.setParent(&unit);
    const glm::vec3 offset = arrow.transform().position() - unit.transform().position();
    for (int i = 0; i < 10; ++i) {
        unit.transform().translate({0.5f, 0, 0}, engine::Space::World);
        e().runFrame();
    }
    EXPECT_NEAR(glm::distance(arrow.transform().position() - unit.transform().position(), offset), 0.f, 1e-3f);
    engine::RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({arrow.transform().position() + glm::vec3(0, 5, 0), {0, -1, 0}}, hit));
    EXPECT_EQ(hit.object(), &arrow);
}

TEST_F(RigidBodyTest, SwitchedOffBodyKeepsItsVelocityForLater) {
    engine::Object& d = dart("Dart", {0, 10, 0});
    auto& body = *d.get<RigidBody>();
    body.setUseGravity(false);
    body.setVelocity({2, 0, 0});
    e().runFrames(10);
    body.setEnabled(false);
    const glm::vec3 stood = d.transform().position();
    e().runFrames(10);
    EXPECT_EQ(d.transform().position(), stood);
    body.setEnabled(true);
    e().runFrames(10);
    EXPECT_NEAR(d.transform().position().x, stood.x + 2.f * 10 * engine::Time::physicsStep, 1e-3f);
}

namespace {
/// A crate of 1 m and 20 kg dropped from 0.3 m onto the ground, left until it sleeps.
engine::Object& restingCrate(RigidBodyTest& t) {
    t.ground();
    engine::Object& crate = t.box("Crate", {0, 0.8f, 0}, {1, 1, 1});
    crate.add<RigidBody>().setMass(20.f);
    t.e().runSeconds(4.f);
    return crate;
}
}  // namespace

TEST_F(RigidBodyTest, RestingBodySleepsWhereItLies) {
    engine::Object& crate = restingCrate(*this);
    auto& body = *crate.get<RigidBody>();
    ASSERT_TRUE(body.isSleeping());
    const glm::vec3 lies = crate.transform().position();
    EXPECT_NEAR(lies.y, 0.5f, 0.02f);  // on the ground, not in it
    e().runSeconds(5.f);
    EXPECT_EQ(crate.transform().position(), lies);
    EXPECT_TRUE(body.isSleeping());
    body.setKinematic(true);
    EXPECT_FALSE(body.isSleeping());  // a kinematic body never sleeps
}

TEST_F(RigidBodyTest, SleepingBodyWakesWhenPushedMovedOrTouched) {
    struct Case { const char* what; bool moves; void (*wake)(RigidBodyTest&, engine::Object& crate); };
    const Case cases[] = {
        {"an impulse", true, [](RigidBodyTest&, engine::Object& c) { c.get<RigidBody>()->addForce({0, 0, 60}, ForceMode::Impulse); }},
        {"a force", true, [](RigidBodyTest&, engine::Object& c) { c.get<RigidBody>()->addForce({0, 0, 3000}); }},
        {"a velocity", true, [](RigidBodyTest&, engine::Object& c) { c.get<RigidBody>()->setVelocity({0, 0, 3}); }},
        {"a move by code", true, [](RigidBodyTest&, engine::Object& c) { c.transform().translate({0, 1, 1}, engine::Space::World); }},
        {"wakeUp", false, [](RigidBodyTest&, engine::Object& c) { c.get<RigidBody>()->wakeUp(); }},
        {"a falling ball", true, [](RigidBodyTest& t, engine::Object&) {
             engine::Object& ball = t.sphere("Ball", {0.4f, 2.f, 0}, 0.3f);
             ball.add<RigidBody>().setMass(50.f);
         }},
        {"a kinematic pusher", true, [](RigidBodyTest& t, engine::Object&) {
             struct Push : engine::Behaviour {
                 void onPhysicsTick() override { transform().translate({0.02f, 0, 0}, engine::Space::World); }
             };
             engine::Object& pusher = t.box("Pusher", {-1.3f, 0.5f, 0}, {1, 1, 1});
             pusher.add<RigidBody>().setKinematic(true);
             pusher.add<Push>();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e().newScene("Test");
        engine::Object& crate = restingCrate(*this);
        auto& body = *crate.get<RigidBody>();
        ASSERT_TRUE(body.isSleeping());
        const glm::vec3 lay = crate.transform().position();
        c.wake(*this, crate);
        e().runFrames(c.moves ? 25 : 1);
        EXPECT_FALSE(body.isSleeping());
        if (c.moves) {
            EXPECT_GT(glm::distance(crate.transform().position(), lay), 0.01f);
        }
        if (std::string(c.what) == "a kinematic pusher") continue;  // it keeps pushing
        e().runSeconds(8.f);
        EXPECT_TRUE(body.isSleeping());  // and comes to rest again, on the ground
        EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f);
    }
}

TEST_F(RigidBodyTest, TriggerMovedOverASleepingBodyStillMeetsIt) {
    engine::Object& crate = restingCrate(*this);
    ASSERT_TRUE(crate.get<RigidBody>()->isSleeping());
    engine::Object& zone = box("Zone", {5, 0.7f, 0}, {1, 1, 1}, /*trigger*/ true);
    auto& log = zone.add<TriggerLog>();
    e().runFrame();
    zone.transform().setPosition({0.2f, 0.7f, 0});
    e().runFrames(2);
    zone.transform().setPosition({-5, 0.7f, 0});
    e().runFrames(2);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"enter Crate", "exit Crate"}));
    EXPECT_TRUE(crate.get<RigidBody>()->isSleeping());  // a trigger does not wake it
}

TEST_F(RigidBodyTest, KickedStandingBodyFallsOverAndSleepsLyingDown) {
    // A fallen unit's body: an upright capsule of 70 kg, shoved by a sphere that appears inside
    // its chest for 0.15 s (the ragdoll templates' "Kick").
    ground();
    engine::Object& body = e().createObject("Ragdoll");
    auto& capsule = body.add<engine::CapsuleCollider>();
    capsule.setRadius(0.18f);
    capsule.setHeight(1.8f);
    capsule.setCenter({0, 0.9f, 0});
    auto& rb = body.add<RigidBody>();
    rb.setMass(70.f);
    rb.setDrag(0.1f);
    rb.setAngularDrag(0.8f);
    engine::Object& kick = sphere("Kick", {0, 1.404f, 0.27f}, 0.15f);
    kick.setParent(&body);
    e().runFrames(8);
    kick.setActive(false);
    EXPECT_GT(glm::length(rb.angularVelocity()), 0.3f);  // it is toppling, not shifted aside
    e().runSeconds(3.f);
    ASSERT_TRUE(rb.isSleeping());
    const glm::vec3 axis = body.transform().rotation() * glm::vec3(0, 1, 0);
    EXPECT_LT(std::abs(axis.y), 0.1f);  // lying, not frozen leaning or standing
    const glm::vec3 middle = body.transform().position() + body.transform().rotation() * glm::vec3(0, 0.9f, 0);
    EXPECT_NEAR(middle.y, 0.18f, 0.03f);  // on the ground: neither floating nor sunk
}

TEST_F(RigidBodyTest, SlowlyDriftingOrSpinningBodyStaysAwake) {
    struct Case { glm::vec3 velocity, spin; };
    const Case cases[] = {{{0.4f, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0.6f, 0}}};
    for (const Case& c : cases) {
        engine::Object& d = dart("Dart", {0, 10, 0}, false, 0.2f);
        auto& body = *d.get<RigidBody>();
        body.setUseGravity(false);
        body.setAngularDrag(0.f);
        body.setVelocity(c.velocity);
        body.setAngularVelocity(c.spin);
        e().runSeconds(4.f);
        EXPECT_FALSE(body.isSleeping());
        EXPECT_NEAR(d.transform().position().x, 4.f * c.velocity.x, 0.01f);
        EXPECT_NEAR(glm::length(body.angularVelocity()), glm::length(c.spin), 1e-3f);
        e().destroyNow(d);
    }
}

TEST_F(RigidBodyTest, FastBodiesStopAtWhatTheirLayerMeetsAmongACrowdTheyPass) {
    // Debris-sized spheres at 40 m/s (0.8 m a step) through a crowd of unit capsules on a layer
    // they pass, onto the thin ground and at a thin wall; one on a layer that meets the units.
    const int unitLayer = 9, debrisLayer = 10;
    Physics::setLayerCollision(unitLayer, debrisLayer, false);
    ground();
    engine::Object& wall = box("Wall", {0, 1, 6}, {8, 4, 0.05f});
    for (int i = 0; i < 300; ++i) {
        engine::Object& u = e().createObject("Unit");
        u.setLayer(unitLayer);
        u.transform().setPosition({float(i % 20) * 0.6f - 6.f, 0, float(i / 20) * 0.4f});
        auto& c = u.add<engine::CapsuleCollider>();
        c.setRadius(0.2f);
        c.setCenter({0, 1, 0});
    }
    struct Case { const char* what; int layer; glm::vec3 from, velocity; float radius; };
    const Case cases[] = {
        {"down onto the ground", debrisLayer, {0.3f, 3, 2.1f}, {0, -40, 0}, 0.06f},
        {"slanting onto the ground", debrisLayer, {-3, 3, 0.5f}, {25, -30, 5}, 0.07f},
        {"at the wall", debrisLayer, {0, 1, -2}, {0, 0, 40}, 0.06f},
        {"at the units", unitLayer, {0, 1, -2}, {0, 0, 40}, 0.06f},
    };
    std::vector<engine::Object*> darts;
    for (const Case& c : cases) {
        engine::Object& d = dart(c.what, c.from, false, c.radius);
        d.setLayer(c.layer);
        auto& body = *d.get<RigidBody>();
        body.setUseGravity(c.velocity.y != 0);
        body.setVelocity(c.velocity);
        darts.push_back(&d);
    }
    e().runSeconds(1.f);
    for (size_t i = 0; i < darts.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const glm::vec3 at = darts[i]->transform().position();
        EXPECT_GT(at.y, 0.f);  // not through the ground
        EXPECT_LT(at.z, wall.transform().position().z);  // not through the wall
        if (i == 0) { EXPECT_NEAR(at.y, cases[i].radius, 0.02f); }  // it lies on the ground
        if (i == 2) { EXPECT_GT(at.z, 5.5f); }  // through the crowd, stopped only by the wall
        if (i == 3) { EXPECT_LT(at.z, 0.f); }  // stopped by the first unit
    }
}

TEST_F(RigidBodyTest, BodyKnockedFastOffItsRestIsStoppedByAWall) {
    // The resting ball is not swept at the step's start; the solver gives it the speed.
    ground();
    box("Wall", {0, 1, 5.6f}, {4, 4, 0.05f});
    engine::Object& ball = dart("Ball", {0, 0.06f, 5}, false, 0.06f);
    e().runSeconds(1.5f);
    ASSERT_TRUE(ball.get<RigidBody>()->isSleeping());
    engine::Object& shot = dart("Shot", {0, 0.06f, 3}, false, 0.06f);
    auto& body = *shot.get<RigidBody>();
    body.setMass(20.f);
    body.setVelocity({0, 0, 40});
    e().runSeconds(0.5f);
    EXPECT_GT(ball.transform().position().z, 5.2f);  // it was hit
    EXPECT_LT(ball.transform().position().z, 5.6f);
    EXPECT_LT(shot.transform().position().z, 5.6f);
}

TEST_F(RigidBodyTest, FastBodyTurnedByACollisionIsStoppedByAWallBehindIt) {
    // The ball flies at the heavy shot; the contact throws it back at 40 m/s towards a wall that
    // lay outside the bounds of its first, predicted motion.
    engine::Object& wall = box("Wall", {0, 1, 2.5f}, {4, 4, 0.05f});
    engine::Object& ball = dart("Ball", {0, 1, 3}, false, 0.06f);
    engine::Object& shot = dart("Shot", {0, 1, 3.8f}, false, 0.06f);
    ball.get<RigidBody>()->setUseGravity(false);
    ball.get<RigidBody>()->setVelocity({0, 0, 20});
    auto& heavy = *shot.get<RigidBody>();
    heavy.setUseGravity(false);
    heavy.setMass(1000.f);
    heavy.setVelocity({0, 0, -40});
    e().runFrames(3);
    EXPECT_LT(ball.get<RigidBody>()->velocity().z, 0.f);  // it was thrown back
    EXPECT_GT(ball.transform().position().z, wall.transform().position().z);
}
