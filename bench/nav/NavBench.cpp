// Navigation on a 200 × 200 m ground with a few obstacles:
//   NavMeshBuild      the Recast build of that ground (target: within 200 ms)
//   BareCrowd         4,000 bare DetourCrowd agents, targets set once, one crowd update a frame
//   OurAgents         4,000 NavAgents given their destinations again every physics tick, one
//                     engine frame a frame; "vs_bare" is our time / the bare crowd's
// Both crowds use the same mesh, agent parameters, start points and destinations.

#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavSurface.h"
#include "engine/nav/NavWorld.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"

namespace {

// Row and column counts fix both the crowd size and the start grid. BareCrowd allots 4096 agent
// slots, so more than 4,096 agents here would need a larger crowd there.
constexpr int   columns = 80, rows = 50;  // 4,000 agents
constexpr float frame = 1.f / 60.f;
// Both crowds run 330 frames of 1/60 s, 5.5 s in all. At 3.5 m/s an agent covers at most about 19
// m of a trip of at least 92 m, so the timed frames measure walking agents, not arrived ones.
constexpr int   warmup = 30, measured = 300;

// Columns are 2.4 m apart, from x -94.8 to 94.8, and rows 1 m apart, from z -95 to -46. Agent 81
// is in column 1, row 1, at (-92.4, 0, -94). With a radius of 0.4 m, no two agents overlap at the
// start.
glm::vec3 start(int i) { return {-94.8f + 2.4f * float(i % columns), 0, -95.f + float(i / columns)}; }
// Mirrors the start across z = 0, so agent 81 heads for z = 94 and the crowd has to pass the
// rocks.
glm::vec3 goal(int i) { return {start(i).x, 0, -start(i).z}; }

void field(engine::Engine& eng) {
    engine::Object& g = eng.createObject("Ground");
    auto& plane = g.add<engine::MeshCollider>();
    plane.setPrimitive(engine::MeshCollider::Primitive::Plane);
    plane.setSize({200, 0, 200});
    g.add<engine::NavSurface>();
    const glm::vec3 rocks[] = {{-40, 1, -10}, {40, 1, 10}, {0, 1, 30}, {-60, 1, 40}, {60, 1, -35}};
    for (const glm::vec3& at : rocks) {
        engine::Object& r = eng.createObject("Rock");
        r.transform().setPosition(at);
        r.add<engine::BoxCollider>().setSize({10, 2, 10});
        r.add<engine::NavSurface>().kind = engine::NavSurface::Kind::Obstacle;
    }
}

// Leaves the nav mesh unbuilt: NavMeshBuild times that step, and the two crowd benchmarks do it
// once before their clocks start.
void setUp(engine::Engine& eng) {
    engine::Log::setEcho(false);
    engine::registerPhysicsTypes();
    engine::registerNavTypes();
    eng.setFixedFrameTime(frame);
    eng.newScene("Bench");
    field(eng);
}

// Shared by the bare crowd's prototype and every NavAgent, so a value changed here changes both
// sides of the comparison.
void tune(engine::NavAgent& a) {
    a.radius = 0.4f;
    a.speed = 3.5f;
    a.acceleration = 8.f;
}

void NavMeshBuild(benchmark::State& state) {
    engine::Engine eng;
    setUp(eng);
    for (auto _ : state) benchmark::DoNotOptimize(engine::Navigation::build());
    state.counters["polygons"] = engine::Navigation::polygonCount();
    // Covers the last of the five builds only, while the benchmark's own time is the mean over all
    // of them.
    state.counters["build_ms"] = engine::Navigation::lastBuildMilliseconds();
}

// Carries the bare crowd's mean frame time to OurAgents. It stays 0 when BareCrowd has not run,
// for example when a filter leaves it out.
double bareMillis = 0;

void BareCrowd(benchmark::State& state) {
    engine::Engine eng;
    setUp(eng);
    engine::Navigation::build();
    engine::NavWorld& world = engine::NavWorld::get();
    std::unique_ptr<dtCrowd, engine::DetourFree> crowd(dtAllocCrowd());
    // The 0.5 m is the largest agent radius the crowd accepts, so it must not fall below the 0.4 m
    // set in tune.
    crowd->init(4096, 0.5f, world.navMesh());
    world.configureCrowd(*crowd);
    engine::NavAgent proto;
    tune(proto);
    const dtCrowdAgentParams params = world.paramsFor(proto);
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    query->init(world.navMesh(), 2048);
    // Half sizes of the search box: a polygon is looked for within 3 m sideways and 10 m up or
    // down of each point.
    const float extents[3] = {3, 10, 3};
    dtQueryFilter filter;
    for (int i = 0; i < columns * rows; ++i) {
        float at[3], to[3];
        dtPolyRef ref = 0;
        const glm::vec3 from = start(i), dest = goal(i);
        query->findNearestPoly(&from.x, extents, &filter, &ref, at);
        const int idx = crowd->addAgent(at, &params);
        // Overwrites ref with the goal's polygon, which the move request needs. The start's
        // polygon can be dropped because addAgent takes just the position.
        query->findNearestPoly(&dest.x, extents, &filter, &ref, to);
        crowd->requestMoveTarget(idx, ref, to);
    }
    for (int i = 0; i < warmup; ++i) crowd->update(frame, nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) crowd->update(frame, nullptr);
    bareMillis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
                 double(state.iterations());
    dtFreeNavMeshQuery(query);
}

/// Hands every agent its destination again each physics tick, as chasing units do.
struct Orders : engine::Behaviour {
    std::vector<engine::NavAgent*> agents;
    void onPhysicsTick() override {
        // The index doubles as the agent number, so agents must be listed in the order their start
        // points were given out.
        for (size_t i = 0; i < agents.size(); ++i) agents[i]->setDestination(goal(int(i)));
    }
};

void OurAgents(benchmark::State& state) {
    engine::Engine eng;
    setUp(eng);
    engine::Navigation::build();
    auto& orders = eng.createObject("Orders").add<Orders>();
    for (int i = 0; i < columns * rows; ++i) {
        engine::Object& o = eng.createObject("Unit");
        o.transform().setPosition(start(i));
        auto& a = o.add<engine::NavAgent>();
        tune(a);
        orders.agents.push_back(&a);
    }
    for (int i = 0; i < warmup; ++i) eng.runFrame();
    // Read after the warm-up, so the counter leaves out the first plans and shows how much
    // replanning the repeated orders cause.
    const uint64_t plansBefore = engine::Navigation::pathPlans();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) eng.runFrame();
    const double ours = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
                        double(state.iterations());
    state.counters["ms_per_frame"] = ours;
    state.counters["bare_ms_per_frame"] = bareMillis;
    if (bareMillis > 0) state.counters["vs_bare"] = ours / bareMillis;
    state.counters["replans_while_measured"] = double(engine::Navigation::pathPlans() - plansBefore);
}

}  // namespace

BENCHMARK(NavMeshBuild)->Iterations(5)->Unit(benchmark::kMillisecond);
// Has to stay registered ahead of OurAgents, which divides by the time this one stores.
BENCHMARK(BareCrowd)->Iterations(measured)->Unit(benchmark::kMillisecond);
BENCHMARK(OurAgents)->Iterations(measured)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
