// 10,000 kinematic unit capsules moving every tick on a 200 × 200 m ground, plus 1,000 downward
// ray casts: our physics tick (transforms moved, one engine frame of one physics step, our ray
// casts) against bare Bullet doing the same work (collision objects moved, one world step, the
// same rays). Both run in this binary, one after the other; "vs_bare" is our time / Bullet's.
// OurPhysicsTick/0 has plain colliders, /1 gives each unit a kinematic RigidBody as well.

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"

namespace {

constexpr int   side = 100;                // 100 × 100 capsules
constexpr float spacing = 2.f;             // [m]
constexpr int   rays = 1000;
constexpr float radius = 0.4f, height = 1.8f;
constexpr float step = 0.02f;
constexpr int   warmup = 20, measured = 200;

// Centres the grid on the origin: unit 0 stands at x = (0 - 50 + 0.5) × 2 = -99 and unit 99 at x =
// 99. Half the height puts the capsule's lower end on the ground. Even with both neighbours 0.3 m
// off their homes, their centres stay at least 1.4 m apart, so capsules of 0.4 m radius never
// touch.
glm::vec3 home(int i) {
    return {(float(i % side) - side / 2 + 0.5f) * spacing, height / 2, (float(i / side) - side / 2 + 0.5f) * spacing};
}
// Small circles, as units walking about: 0.06 m per tick.
glm::vec3 offset(int i, int tick) {
    // The index shifts the phase, so the units don't all move in step. The result depends on unit
    // and tick alone, which gives both benchmarks the same positions.
    const float a = float(i) * 0.37f + float(tick) * 0.2f;
    return {0.3f * std::cos(a), 0.f, 0.3f * std::sin(a)};
}
glm::vec3 rayOrigin(int k, int tick) {
    // A repeatable scatter built on unsigned wrap-around, so both sides cast identical rays. For k
    // = 0 and tick = 1, h is 40503: the remainder 2503 gives x = -69.97 and the quotient 2 gives z
    // = -94.98. Both coordinates stay within -95 to 94.99, inside the ground.
    const uint32_t h = uint32_t(k) * 2654435761u + uint32_t(tick) * 40503u;
    return {float(h % 19000) / 100.f - 95.f, 50.f, float((h / 19000) % 19000) / 100.f - 95.f};
}

// Mean Bullet tick, left here for OurPhysicsTick; 0 means BareBullet has not run.
double bareMillis = 0;

void BareBullet(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);

    // Two triangles make the 200 m square at y = 0. The shape refers to this mesh without copying
    // it, so the mesh must outlive the shape.
    btTriangleMesh groundMesh;
    groundMesh.addTriangle({-100, 0, -100}, {-100, 0, 100}, {100, 0, 100});
    groundMesh.addTriangle({-100, 0, -100}, {100, 0, 100}, {100, 0, -100});
    btBvhTriangleMeshShape groundShape(&groundMesh, true);
    btCollisionObject ground;
    ground.setCollisionShape(&groundShape);
    world.addCollisionObject(&ground, btBroadphaseProxy::StaticFilter,
                             btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);

    // Kinematic objects the usual way: they meet neither each other nor static ground.
    btCapsuleShape capsule(radius, height - 2 * radius);
    // Owns the objects, while the world holds plain pointers to them.
    std::vector<std::unique_ptr<btCollisionObject>> units;
    for (int i = 0; i < side * side; ++i) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(&capsule);
        o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        const glm::vec3 p = home(i);
        o->getWorldTransform().setOrigin({p.x, p.y, p.z});
        // The mask keeps the broadphase from pairing units with each other or with the ground.
        // Rays still hit them, because the default ray filter group remains in the mask.
        world.addCollisionObject(o.get(), btBroadphaseProxy::KinematicFilter,
                                 btBroadphaseProxy::AllFilter ^ (btBroadphaseProxy::KinematicFilter | btBroadphaseProxy::StaticFilter));
        units.push_back(std::move(o));
    }

    int tick = 0, hits = 0;
    auto runTick = [&] {
        ++tick;
        for (int i = 0; i < side * side; ++i) {
            const glm::vec3 p = home(i) + offset(i, tick);
            // Written straight into the object; the step below refreshes the bounding boxes, so
            // the rays must come after it to meet the units where they now stand.
            units[i]->getWorldTransform().setOrigin({p.x, p.y, p.z});
        }
        // Zero substeps selects Bullet's variable time step: one step of the full 0.02 s, with no
        // interpolation or leftover time.
        world.stepSimulation(step, 0, step);
        for (int k = 0; k < rays; ++k) {
            const glm::vec3 o = rayOrigin(k, tick);
            const btVector3 from(o.x, o.y, o.z), to(o.x, o.y - 100.f, o.z);
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            world.rayTest(from, to, cb);
            hits += cb.hasHit();
        }
    };
    // Also advances tick to 20, so the timed part starts at tick 21 here and in OurPhysicsTick,
    // with the same positions and rays.
    for (int i = 0; i < warmup; ++i) runTick();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) runTick();
    bareMillis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                 double(state.iterations());
    // Uses the hit count, so the compiler can't drop the ray casts as work without a result.
    benchmark::DoNotOptimize(hits);
    // Needed before the function ends: units and ground are declared after the world and so
    // destroyed before it, and the world's destructor still visits every object registered with
    // it.
    for (auto& u : units) world.removeCollisionObject(u.get());
    world.removeCollisionObject(&ground);
}

// The units as plain colliders (range 0) or carrying a kinematic RigidBody each (range 1).
void OurPhysicsTick(benchmark::State& state) {
    const bool bodies = state.range(0) == 1;
    engine::Log::setEcho(false);
    engine::registerPhysicsTypes();
    engine::Engine eng;
    // One frame lasts exactly one physics step, so each runFrame matches one stepSimulation on the
    // Bullet side.
    eng.setFixedFrameTime(step);
    eng.newScene("Bench");
    engine::Object& g = eng.createObject("Ground");
    g.setTag("Battle ground");
    auto& plane = g.add<engine::MeshCollider>();
    plane.setPrimitive(engine::MeshCollider::Primitive::Plane);
    plane.setSize({200, 0, 200});
    std::vector<engine::Object*> units;
    for (int i = 0; i < side * side; ++i) {
        engine::Object& u = eng.createObject("Unit");
        u.transform().setPosition(home(i));
        auto& c = u.add<engine::CapsuleCollider>();
        c.setRadius(radius);
        c.setHeight(height);
        if (bodies) u.add<engine::RigidBody>().setKinematic(true);
        units.push_back(&u);
    }

    int tick = 0, hits = 0;
    auto runTick = [&] {
        ++tick;
        // Sets the position from home each time instead of adding to the last one, so no rounding
        // error builds up between the two runs.
        for (int i = 0; i < side * side; ++i) units[i]->transform().setPosition(home(i) + offset(i, tick));
        eng.runFrame();  // one physics step
        engine::RaycastHit hit;
        // Starts 50 m up and reaches 100 m down, the same segment as Bullet's from and to points.
        for (int k = 0; k < rays; ++k) hits += engine::Physics::raycast({rayOrigin(k, tick), {0, -1, 0}}, hit, 100.f);
    };
    for (int i = 0; i < warmup; ++i) runTick();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) runTick();
    const double ours = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                        double(state.iterations());
    benchmark::DoNotOptimize(hits);
    state.counters["ms_per_tick"] = ours;
    state.counters["bare_ms_per_tick"] = bareMillis;
    // Skipped without a Bullet time to divide by. Both variants, /0 and /1, are compared with the
    // same Bullet run.
    if (bareMillis > 0) state.counters["vs_bare"] = ours / bareMillis;
}

}  // namespace

// Registered first because benchmarks run in this order and OurPhysicsTick reads the time stored
// here.
BENCHMARK(BareBullet)->Iterations(measured)->Unit(benchmark::kMillisecond);
BENCHMARK(OurPhysicsTick)->Arg(0)->Arg(1)->Iterations(measured)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
