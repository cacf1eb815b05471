// Costs of the engine core with many objects: the frame, tag searches, instantiation, routines.

#include <benchmark/benchmark.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

using namespace engine;

namespace {
struct Empty : Behaviour {
    void onPhysicsTick() override {}
    void onFrame() override {}
    void onLateFrame() override {}
};

struct Waiter : Behaviour {
    Routine sleepLong() {
        while (true) co_await wait(1000.f);
    }
};

std::unique_ptr<Engine> freshEngine() {
    Log::setEcho(false);
    auto e = std::make_unique<Engine>();
    e->newScene("Bench");
    return e;
}
}  // namespace

// One frame with exactly one physics tick over 10,000 objects with one behaviour each.
static void BM_Frame10kBehaviours(benchmark::State& state) {
    auto e = freshEngine();
    for (int i = 0; i < 10000; ++i) e->createObject("o").add<Empty>();
    e->runFrame(0.02f);  // start steps
    for (auto _ : state) e->runFrame(0.02f);
}
BENCHMARK(BM_Frame10kBehaviours)->Unit(benchmark::kMicrosecond);

// A tag search that returns `n` objects out of 10,000: the cost follows n, not the scene.
static void BM_TagSearch(benchmark::State& state) {
    auto e = freshEngine();
    const int tagged = int(state.range(0));
    for (int i = 0; i < 10000; ++i) {
        Object& o = e->createObject("o");
        if (i % (10000 / tagged) == 0) o.setTag("Enemy");
    }
    for (auto _ : state) benchmark::DoNotOptimize(e->findAllWithTag("Enemy"));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TagSearch)->Arg(100)->Arg(1000)->Arg(10000)->Complexity()->Unit(benchmark::kMicrosecond);

// 10,000 copies of a five-object template.
static void BM_Instantiate10k(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto e = freshEngine();
        auto root = std::make_unique<Object>("Unit");
        root->add<Empty>();
        Object& body = root->addChild("Body");
        body.addChild("Head");
        body.addChild("Arm");
        root->addChild("Health");
        Object& t = e->addTemplate(std::move(root));
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) e->instantiate(t);
        state.PauseTiming();
        e.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Instantiate10k)->Unit(benchmark::kMillisecond)->Iterations(5);

// Frames while 10,000 routines wait on long timers.
static void BM_Frame10kWaitingRoutines(benchmark::State& state) {
    auto e = freshEngine();
    auto& w = e->createObject("w").add<Waiter>();
    for (int i = 0; i < 10000; ++i) w.startRoutine(w.sleepLong());
    e->runFrame();
    for (auto _ : state) e->runFrame();
}
BENCHMARK(BM_Frame10kWaitingRoutines)->Unit(benchmark::kMicrosecond);

// Unloading a scene of n objects, each with a behaviour and a tag: linear in n, so the time per
// object stays flat from 10k to 300k. Leaves out building the scene (timing paused).
static void BM_SceneUnload(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto e = freshEngine();
        for (int i = 0; i < n; ++i) {
            Object& o = e->createObject("o");
            o.add<Empty>();
            if (i % 3 == 0) o.setTag("Enemy");
            if (i % 10 == 0) o.addChild("c");
        }
        e->runFrame(0.02f);
        state.ResumeTiming();
        e->newScene("Empty");
        state.PauseTiming();
        e.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_SceneUnload)->Arg(10000)->Arg(30000)->Arg(100000)->Arg(300000)->Complexity()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
