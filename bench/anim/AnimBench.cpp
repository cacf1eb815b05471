// Costs of animation with many units: the animation step of 4,000 units that each play a
// looping clip with three child tracks, field tracks of UI-like components, and the search
// for every animator in a unit's hierarchy.

#include <benchmark/benchmark.h>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

using namespace engine;

namespace {

struct Tint final : Component {
    Color color;
    float alpha = 1.f;
    static void describe(Fields<Tint>& f) { f.field("color", &Tint::color).field("alpha", &Tint::alpha); }
};

std::shared_ptr<AnimatorController> makeController(const char* doc) {
    auto c = std::make_shared<AnimatorController>();
    ReadContext ctx;
    ctx.file = "bench";
    if (!AnimatorController::read(*c, Json::parse(doc), ctx)) Log::error(ctx.error);
    return c;
}

const char* walkDoc = R"({
  "parameters": {"Attacking": "bool"},
  "states": [{"name": "Walk", "clip": "Walk", "loop": true}, {"name": "Attack", "clip": "Walk", "speed": 2, "loop": true}],
  "transitions": [{"from": "Walk", "to": "Attack", "conditions": [{"param": "Attacking", "is": true}]}],
  "clips": {"Walk": {"length": 0.8, "tracks": [
    {"path": "Body", "property": "localPosition", "keys": [[0, [0, 0, 0]], [0.4, [0, 0.1, 0]], [0.8, [0, 0, 0]]]},
    {"path": "Body/LeftLeg", "property": "localRotation", "keys": [[0, [30, 0, 0]], [0.4, [-30, 0, 0]], [0.8, [30, 0, 0]]]},
    {"path": "Body/RightLeg", "property": "localRotation", "keys": [[0, [-30, 0, 0]], [0.4, [30, 0, 0]], [0.8, [-30, 0, 0]]]}
  ]}}})";

const char* fadeDoc = R"({
  "states": [{"name": "Pulse", "clip": "Pulse", "loop": true}],
  "clips": {"Pulse": {"length": 1, "tracks": [
    {"component": "Tint", "field": "alpha", "keys": [[0, 0], [0.5, 1], [1, 0]]},
    {"component": "Tint", "field": "color", "keys": [[0, [1, 0, 0, 1]], [1, [0, 0, 1, 1]]]}
  ]}}})";

std::unique_ptr<Engine> freshEngine() {
    Log::setEcho(false);
    registerAnimTypes();
    registerType<Tint>("Tint");
    auto e = std::make_unique<Engine>();
    e->newScene("Bench");
    return e;
}

void makeUnits(Engine& e, int count) {
    auto controller = makeController(walkDoc);
    for (int i = 0; i < count; ++i) {
        Object& unit = e.createObject("Unit");
        Object& body = unit.addChild("Body");
        body.addChild("LeftLeg");
        body.addChild("RightLeg");
        Animator& a = unit.add<Animator>();
        a.setController(controller);
        a.speed = 0.8f + 0.0001f * float(i);  // out of step, as a real army is
    }
}

}  // namespace

// The animation step alone for 4,000 units (three child tracks each).
static void BM_Animate4000Units(benchmark::State& state) {
    auto e = freshEngine();
    makeUnits(*e, 4000);
    AnimationSystem& system = AnimationSystem::get();
    for (auto _ : state) system.frameAnimate(1.f / 60.f);
    state.counters["animators"] = double(system.liveCount());
}
BENCHMARK(BM_Animate4000Units)->Unit(benchmark::kMicrosecond);

// A whole headless frame of the same scene (the engine's own costs included).
static void BM_Frame4000AnimatedUnits(benchmark::State& state) {
    auto e = freshEngine();
    makeUnits(*e, 4000);
    for (auto _ : state) e->runFrame();
}
BENCHMARK(BM_Frame4000AnimatedUnits)->Unit(benchmark::kMicrosecond);

// 500 panels whose alpha and colour are animated through the field registry.
static void BM_Animate500FieldPanels(benchmark::State& state) {
    auto e = freshEngine();
    auto controller = makeController(fadeDoc);
    for (int i = 0; i < 500; ++i) {
        Object& panel = e->createObject("Panel");
        panel.add<Tint>();
        panel.add<Animator>().setController(controller);
    }
    AnimationSystem& system = AnimationSystem::get();
    for (auto _ : state) system.frameAnimate(1.f / 60.f);
}
BENCHMARK(BM_Animate500FieldPanels)->Unit(benchmark::kMicrosecond);

// Every animator in a unit of 12 objects (two of them animated), as freezing a unit does.
static void BM_AnimatorsInHierarchy(benchmark::State& state) {
    auto e = freshEngine();
    Object& unit = e->createObject("Unit");
    unit.add<Animator>();
    for (int i = 0; i < 5; ++i) {
        Object& limb = unit.addChild("Limb");
        limb.add<Tint>();
        limb.addChild("Part").add<Tint>();
    }
    unit.addChild("Health").add<Animator>();
    for (auto _ : state) benchmark::DoNotOptimize(Animator::inHierarchy(unit));
}
BENCHMARK(BM_AnimatorsInHierarchy)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
