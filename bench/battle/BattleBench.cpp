// A battle of N against N units on a 200 × 200 m ground (N = 100, 500, 2,000), every unit
// awake and fighting: the median cost of our frame (with its physics ticks), and side by side
// the floor our libraries set for the same units: a bare DetourCrowd of the same agents whose
// targets were set once, stepped once per frame, plus the same number of bare Bullet collision
// objects moved every physics step with one world step each. "vs_floor" is ours / the floor.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include "app/Registration.h"
#include "battle/WalkArea.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavSurface.h"
#include "engine/nav/NavWorld.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/MeshCollider.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Camera.h"

namespace {

constexpr float frame = 1.f / 60.f;
constexpr float step = 0.02f;
constexpr int   warmup = 20, measured = 240;

// The two armies face each other across x = 0, 50 abreast, 1.5 m apart.
glm::vec3 slot(int i, bool enemy) {
    const float x = 12.f + 1.5f * float(i / 50);
    const float z = -37.f + 1.5f * float(i % 50);
    return {enemy ? -x : x, 0.f, z};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double peakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void ground(engine::Engine& eng) {
    engine::Object& g = eng.createObject("Ground");
    g.setTag("Battle ground");
    auto& plane = g.add<engine::MeshCollider>();
    plane.setPrimitive(engine::MeshCollider::Primitive::Plane);
    plane.setSize({200, 0, 200});
    g.add<engine::NavSurface>();
    auto& area = eng.createObject("Walk Area").add<game::WalkArea>();
    area.area = {150, 10, 150};
    engine::Object& cam = eng.createObject("Camera");
    cam.transform().setPosition({0, 60, -90});
    cam.transform().lookAt({0, 0, 0});
    cam.add<engine::Camera>().isMain = true;
}

std::unique_ptr<engine::Engine> battle(int n) {
    engine::Log::setEcho(false);
    engine::setContentDir(BENCH_CONTENT_DIR);
    engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
    auto eng = std::make_unique<engine::Engine>();
    app::registerAllTypes();
    eng->setFixedFrameTime(frame);
    eng->newScene("Battle");
    ground(*eng);
    engine::Navigation::build();
    engine::Object* knight = eng->templateByName("Knight Sword");
    engine::Object* enemy = eng->templateByName("Enemy Sword");
    for (int i = 0; i < n; ++i) {
        engine::instantiate(*knight, slot(i, false), engine::quatFromEuler({0, -90, 0}));
        engine::instantiate(*enemy, slot(i, true), engine::quatFromEuler({0, 90, 0}));
    }
    return eng;
}

std::vector<double> ours;  // per N, the median of our frames [ms]

void OurBattle(benchmark::State& state) {
    const int n = int(state.range(0));
    auto eng = battle(n);
    for (int i = 0; i < warmup; ++i) eng->runFrame();
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        eng->runFrame();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    const double m = median(times);
    state.counters["median_ms"] = m;
    state.counters["units_left"] = double(eng->countWithTag("Knight") + eng->countWithTag("Enemy"));
    state.counters["peak_MB"] = peakMegabytes();
    ours.push_back(m);
}

void Floor(benchmark::State& state) {
    const int n = int(state.range(0));
    // The same navigation mesh and agent parameters as our units.
    auto eng = battle(0);
    engine::NavWorld& nav = engine::NavWorld::get();
    std::unique_ptr<dtCrowd, engine::DetourFree> crowd(dtAllocCrowd());
    crowd->init(2 * n + 16, 0.6f, nav.navMesh());
    nav.configureCrowd(*crowd);
    const engine::NavAgent& proto = *eng->templateByName("Knight Sword")->get<engine::NavAgent>();
    const dtCrowdAgentParams params = nav.paramsFor(proto);
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    query->init(nav.navMesh(), 2048);
    const float extents[3] = {3, 10, 3};
    dtQueryFilter filter;
    for (int i = 0; i < 2 * n; ++i) {
        const bool enemy = i >= n;
        const glm::vec3 from = slot(i % n, enemy), dest = slot(i % n, !enemy);
        float at[3], to[3];
        dtPolyRef ref = 0;
        query->findNearestPoly(&from.x, extents, &filter, &ref, at);
        const int idx = crowd->addAgent(at, &params);
        query->findNearestPoly(&dest.x, extents, &filter, &ref, to);
        crowd->requestMoveTarget(idx, ref, to);
    }

    // Bare Bullet: the same number of unit capsules, moved every physics step, one world step.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    btCapsuleShape capsule(0.4f, 1.0f);
    std::vector<std::unique_ptr<btCollisionObject>> bodies;
    for (int i = 0; i < 2 * n; ++i) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(&capsule);
        o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        world.addCollisionObject(o.get(), btBroadphaseProxy::KinematicFilter,
                                 btBroadphaseProxy::AllFilter ^ (btBroadphaseProxy::KinematicFilter | btBroadphaseProxy::StaticFilter));
        bodies.push_back(std::move(o));
    }
    float accumulator = 0.f;
    auto runFrame = [&] {
        crowd->update(frame, nullptr);
        accumulator += frame;
        while (accumulator >= step - 1e-6f) {
            accumulator -= step;
            for (int i = 0; i < 2 * n; ++i) {
                const float* p = crowd->getAgent(i)->npos;
                bodies[size_t(i)]->getWorldTransform().setOrigin({p[0], p[1] + 0.9f, p[2]});
            }
            world.stepSimulation(step, 0);
        }
    };
    for (int i = 0; i < warmup; ++i) runFrame();
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        runFrame();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    for (auto& o : bodies) world.removeCollisionObject(o.get());
    dtFreeNavMeshQuery(query);
    const double m = median(times);
    state.counters["median_ms"] = m;
    const size_t index = state.range(1);
    if (index < ours.size() && m > 0) state.counters["vs_floor"] = ours[index] / m;
}

}  // namespace

BENCHMARK(OurBattle)->Arg(100)->Arg(500)->Arg(2000)->Iterations(measured)->Unit(benchmark::kMillisecond);
BENCHMARK(Floor)->Args({100, 0})->Args({500, 1})->Args({2000, 2})->Iterations(measured)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
