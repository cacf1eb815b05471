// Drawing costs offscreen with software GL (Mesa llvmpipe) at 1280 × 720: a battlefield of
// 2,000 units with shadows, a frame with only an empty UI, and the CPU side of batching.
//
// SKIRMISH_BENCH_PICTURES=<folder> also saves one frame of each scene there as PNG.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/Registration.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Workers.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitive.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "engine/prefs/PrefStore.h"
#include "engine/nav/NavAgent.h"
#include "engine/render/gl/RenderQueue.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"

using namespace engine;

namespace {

Window* benchWindow() {
    static std::unique_ptr<Window> window = [] {
        WindowOptions o;
        o.width = 1280;
        o.height = 720;
        o.mode = WindowMode::Offscreen;
        o.vsync = 0;
        std::string error;
        auto w = Window::open(o, error);
        if (!w) std::fprintf(stderr, "no offscreen window: %s\n", error.c_str());
        return w;
    }();
    return window.get();
}

std::unique_ptr<Engine> freshEngine() {
    Log::setEcho(false);
    auto e = std::make_unique<Engine>();
    e->newScene("Bench");
    registerRenderTypes();
    registerUiTypes();
    return e;
}

void savePicture(Renderer& r, const char* name) {
    const char* dir = std::getenv("SKIRMISH_BENCH_PICTURES");
    if (!dir) return;
    std::string error;
    if (!r.saveScreenshot(std::filesystem::path(dir) / name, error)) std::fprintf(stderr, "%s\n", error.c_str());
}

// A unit's health bar: a world canvas above its head with a dark back and a green fill.
void addHealthBar(Object& unit) {
    Object& health = unit.addChild("Health");
    health.transform().setLocalPosition({0, 2.5f, 0});
    Canvas& c = health.add<Canvas>();
    c.mode = CanvasMode::World;
    c.referenceResolution = {100, 12};
    c.worldSize = {1.f, 0.12f};
    health.add<RectTransform>();
    Object& back = health.addChild("Back");
    back.add<RectTransform>().stretchToParent();
    back.add<Image>().color = Color(0.1f, 0.1f, 0.1f, 0.8f);
    Object& bar = health.addChild("Healthbar");
    bar.add<RectTransform>().stretchToParent();
    Image& fill = bar.add<Image>();
    fill.color = Color(0.2f, 0.85f, 0.25f);
    fill.type = ImageType::Filled;
    fill.setFillAmount(0.7f);
}

// Two armies of 1,000 units, each a body and five parts, on hilly ground under the sun.
void buildBattlefield(Engine& e, int units, bool healthBars = false) {
    Object& cam = e.createObject("Main Camera");
    Camera& c = cam.add<Camera>();
    c.isMain = true;
    c.fieldOfView = 55.f;
    cam.transform().setPosition({0, 26, -48});
    cam.transform().setEulerAngles({30, 0, 0});

    Object& sun = e.createObject("Sun");
    sun.add<Light>();
    sun.transform().setEulerAngles({50, 35, 0});

    Object& ground = e.createObject("Ground");
    MeshRenderer& g = ground.add<MeshRenderer>();
    g.setMesh("terrain");
    g.material().color = Color(0.36f, 0.55f, 0.27f);
    ground.transform().setLocalScale({3, 1, 3});

    struct Part {
        const char* mesh;
        glm::vec3   position, scale;
        Color       color;
    };
    for (int i = 0; i < units; ++i) {
        const bool red = i % 2 == 1;
        const int n = i / 2;
        const float x = float(n % 40) * 1.6f - 32.f, z = float(n / 40) * 1.6f + 4.f;
        Object& unit = e.createObject(red ? "Enemy" : "Knight");
        unit.transform().setPosition({x, 0, red ? z : -z});
        unit.transform().setEulerAngles({0, red ? 180.f : 0.f, 0});
        const Color team = red ? Color(0.75f, 0.18f, 0.15f) : Color(0.2f, 0.33f, 0.8f);
        const Part parts[] = {{"capsule", {0, 0.95f, 0}, {0.55f, 0.45f, 0.45f}, team},
                              {"sphere", {0, 1.65f, 0}, {0.38f, 0.38f, 0.38f}, Color(0.93f, 0.76f, 0.62f)},
                              {"cylinder", {-0.36f, 1.0f, 0}, {0.13f, 0.28f, 0.13f}, team},
                              {"cylinder", {0.36f, 1.0f, 0}, {0.13f, 0.28f, 0.13f}, team},
                              {"cube", {0.42f, 1.05f, 0.35f}, {0.07f, 0.07f, 0.9f}, Color(0.8f, 0.8f, 0.85f)},
                              {"cone", {0, 1.95f, 0}, {0.42f, 0.25f, 0.42f}, Color(0.55f, 0.55f, 0.6f)}};
        for (const Part& p : parts) {
            Object& part = unit.addChild(p.mesh);
            part.transform().setLocalPosition(p.position);
            part.transform().setLocalScale(p.scale);
            MeshRenderer& r = part.add<MeshRenderer>();
            r.setMesh(p.mesh);
            r.material().color = p.color;
        }
        if (healthBars) addHealthBar(unit);
    }
}

bool attach(benchmark::State& state, Engine& e) {
    Window* w = benchWindow();
    if (!w) {
        state.SkipWithError("no offscreen window");
        return false;
    }
    std::string error;
    if (!e.module<Renderer>().attachWindow(*w, error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    Screen::setSize(1280, 720);
    return true;
}

void runBattlefield(benchmark::State& state, bool healthBars) {
    auto e = freshEngine();
    if (!attach(state, *e)) return;
    Renderer& r = e->module<Renderer>();
    r.quality().setQualityLevel(int(state.range(0)));
    buildBattlefield(*e, 2000, healthBars);
    e->runFrames(2);
    r.waitForGpu();
    for (auto _ : state) {
        e->runFrame();
        r.waitForGpu();
    }
    const FrameStats& s = r.lastFrame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["drawCalls"] = s.drawCalls;
    state.counters["triangles"] = double(s.triangles);
    state.counters["objects"] = s.objectsDrawn;
    state.counters["casters"] = s.shadowCasters;
    state.counters["ui"] = s.uiElements;
    state.SetLabel(r.quality().qualityLevelName());
    savePicture(r, ("battlefield-" + r.quality().qualityLevelName() + (healthBars ? "-bars" : "") + ".png").c_str());
    if (s.drawCalls >= 50) state.SkipWithError("50 or more draw calls: instancing is not working");
}

}  // namespace

// 2,000 units (12,000 parts) with shadows; the argument is the quality level (0 Low … 3 Best).
static void BM_Battlefield2000Units(benchmark::State& state) { runBattlefield(state, false); }
BENCHMARK(BM_Battlefield2000Units)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The same with a world-canvas health bar over every unit (4,000 images).
static void BM_Battlefield2000UnitsHealthBars(benchmark::State& state) { runBattlefield(state, true); }
BENCHMARK(BM_Battlefield2000UnitsHealthBars)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// A frame with a camera over an empty scene and an empty screen canvas: the fixed cost of a frame.
static void BM_EmptyUiFrame(benchmark::State& state) {
    auto e = freshEngine();
    if (!attach(state, *e)) return;
    Renderer& r = e->module<Renderer>();
    e->createObject("Main Camera").add<Camera>().isMain = true;
    Object& canvas = e->createObject("Canvas");
    canvas.add<Canvas>();
    canvas.add<RectTransform>();
    e->runFrames(2);
    r.waitForGpu();
    for (auto _ : state) {
        e->runFrame();
        r.waitForGpu();
    }
    state.counters["drawCalls"] = r.lastFrame().drawCalls;
}
BENCHMARK(BM_EmptyUiFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The CPU half alone: culling and batching 12,000 parts, headless.
static void BM_BatchBuild2000Units(benchmark::State& state) {
    auto e = freshEngine();
    buildBattlefield(*e, 2000);
    Camera* cam = Camera::main();
    const glm::mat4 vp = cam->projection(16.f / 9.f) * cam->view();
    RenderQueue q;
    for (auto _ : state) {
        q.buildView(e->module<Renderer>().registry().renderers(), Frustum::fromMatrix(vp), cam->transform().position());
        benchmark::DoNotOptimize(q.instances.data());
    }
    state.counters["batches"] = double(q.opaque.size());
}
BENCHMARK(BM_BatchBuild2000Units)->Unit(benchmark::kMillisecond);

// ---- real units --------------------------------------------------------------------------------

// 5,000 units a side of the game's own four melee troops from content/ (about 37 parts each),
// ranks 1.5 m apart, held still (behaviours and agents off: only drawing is measured), seen from
// the battle camera's height.
std::unique_ptr<Engine> realArmies(int perSide) {
    Log::setEcho(false);
    setContentDir(SKIRMISH_CONTENT_DIR);
    PrefStore::install(std::make_unique<PrefStore>(":memory:"));
    auto e = std::make_unique<Engine>();
    app::registerAllTypes();
    e->newScene("Bench");
    Object& cam = e->createObject("Main Camera");
    Camera& c = cam.add<Camera>();
    c.isMain = true;
    c.fieldOfView = 55.f;
    cam.transform().setPosition({0, 70, -120});
    cam.transform().lookAt({0, 0, 0});
    e->createObject("Sun").add<Light>();
    Object& ground = e->createObject("Ground");
    ground.add<MeshRenderer>().setMesh("plane");
    ground.transform().setLocalScale({40, 1, 40});
    const char* kinds[] = {"Heavy", "Shield", "Spear", "Sword"};
    const int columns = 100;
    for (int i = 0; i < perSide; ++i)
        for (bool enemy : {false, true}) {
            const float x = 6.f + 1.5f * float(i / columns), z = 1.5f * float(i % columns - columns / 2);
            const std::string name = std::string(enemy ? "Enemy " : "Knight ") + kinds[(i / columns) % 4];
            Object* t = e->templateByName(name);
            if (!t) continue;
            Object& u = instantiate(*t, {enemy ? -x : x, 0, z}, quatFromEuler({0, enemy ? 90.f : -90.f, 0}));
            for (const auto& comp : u.components())
                if (dynamic_cast<Behaviour*>(comp.get()) || dynamic_cast<NavAgent*>(comp.get())) comp->setEnabled(false);
        }
    return e;
}

// 10,000 real units drawn offscreen at the "High" quality level: draw calls and the frame.
static void BM_RealUnits10000(benchmark::State& state) {
    auto e = realArmies(5000);
    if (!attach(state, *e)) return;
    Renderer& r = e->module<Renderer>();
    r.quality().setQualityLevel(2);
    e->runFrames(2);
    r.waitForGpu();
    for (auto _ : state) {
        e->runFrame();
        r.waitForGpu();
    }
    const FrameStats& s = r.lastFrame();
    state.counters["drawCalls"] = s.drawCalls;
    state.counters["batches"] = s.batches;
    state.counters["objects"] = s.objectsDrawn;
    state.counters["culled"] = s.objectsCulled;
    state.counters["renderMs"] = s.renderTimeMs;
    savePicture(r, "real-units-10000.png");
}
BENCHMARK(BM_RealUnits10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

namespace {

// What a view preparation takes from the scene's main camera, at 16:9 and 720 pixels high.
struct MainView {
    Frustum frustum;
    glm::vec3 eye;
    float pixelsPerMetre;
};
MainView mainView() {
    const Camera* cam = Camera::main();
    return {Frustum::fromMatrix(cam->projection(16.f / 9.f) * cam->view()), cam->transform().position(),
            360.f / std::tan(glm::radians(cam->fieldOfView) / 2.f)};
}

// The straightforward way to prepare the same view, kept as the reference beside ours: each part
// works out its world matrix through all its parents, tests its own sphere, picks its own detail,
// and its instance goes into a list per batch key that is then copied into one list.
struct ReferenceView {
    struct Bucket {
        BatchKey key;
        std::vector<InstanceData> items;
    };
    std::vector<Bucket> buckets;
    std::vector<InstanceData> instances;
    std::vector<DrawBatch> opaque;
    int drawn = 0;

    void build(const std::vector<MeshRenderer*>& renderers, const Frustum& frustum, const glm::vec3& eye, float pixelsPerMetre) {
        instances.clear();
        opaque.clear();
        for (Bucket& b : buckets) b.items.clear();
        drawn = 0;
        for (const MeshRenderer* r : renderers) {
            if (!r->mesh || r->materials.empty()) continue;
            const glm::mat4 world = r->transform().localToWorld();
            const glm::vec4 sphere = MeshRenderer::sphereOf(r->mesh.get(), world);
            if (!frustum.touches(glm::vec3(sphere), sphere.w)) continue;
            const float distance = glm::length(glm::vec3(sphere) - eye);
            const Mesh* mesh = r->mesh.get();
            const float pixels = sphere.w * pixelsPerMetre / std::max(distance, 1e-3f);
            for (float limit = 16.f; mesh->lowDetail && pixels < limit; limit /= 3.f) mesh = mesh->lowDetail.get();
            for (const Material& m : r->materials) {
                const BatchKey key{mesh, m.shader, m.texture.get(), r->receiveShadows};
                ++drawn;
                Bucket* b = nullptr;
                for (Bucket& x : buckets)
                    if (x.key == key) b = &x;
                if (!b) b = &buckets.emplace_back(Bucket{key, {}});
                b->items.push_back({world, m.color.vec()});
            }
        }
        for (Bucket& b : buckets) {
            if (b.items.empty()) continue;
            opaque.push_back({b.key, uint32_t(instances.size()), uint32_t(b.items.size())});
            instances.insert(instances.end(), b.items.begin(), b.items.end());
        }
    }
};

// The largest difference between our instances and the reference's, batch by batch (-1: the
// batches differ).
float largest(const glm::vec4& v) { return std::max(std::max(v.x, v.y), std::max(v.z, v.w)); }

// Each batch key's instances in a fixed order (by their values): the queue keeps its own order of
// hierarchies, which after changes is not the list's, and sends blended parts apart.
template <class List>
std::vector<std::pair<BatchKey, std::vector<InstanceData>>> byKey(const List& all, std::initializer_list<const std::vector<DrawBatch>*> lists) {
    std::vector<std::pair<BatchKey, std::vector<InstanceData>>> out;
    for (const auto* batches : lists)
        for (const DrawBatch& b : *batches) {
            auto it = std::find_if(out.begin(), out.end(), [&](const auto& x) { return x.first == b.key; });
            if (it == out.end()) it = out.insert(out.end(), {b.key, {}});
            it->second.insert(it->second.end(), all.begin() + b.first, all.begin() + b.first + b.count);
        }
    for (auto& [key, v] : out)
        std::sort(v.begin(), v.end(), [](const InstanceData& x, const InstanceData& y) {
            const float* a = &x.model[0][0];
            const float* b = &y.model[0][0];
            return std::lexicographical_compare(a, a + 20, b, b + 20);  // as numbers: -0 and 0 are one
        });
    return out;
}

float differenceFromReference(const RenderQueue& q, const ReferenceView& ref) {
    if (q.instances.size() != ref.instances.size()) return -1.f;
    const auto mine = byKey(q.instances, {&q.opaque, &q.transparent}), theirs = byKey(ref.instances, {&ref.opaque});
    if (mine.size() != theirs.size()) return -1.f;
    float worst = 0.f;
    for (const auto& [key, v] : mine) {
        const auto other = std::find_if(theirs.begin(), theirs.end(), [&](const auto& x) { return x.first == key; });
        if (other == theirs.end() || other->second.size() != v.size()) return -1.f;
        for (size_t i = 0; i < v.size(); ++i) {
            for (int c = 0; c < 4; ++c) worst = std::max(worst, largest(glm::abs(v[i].model[c] - other->second[i].model[c])));
            worst = std::max(worst, largest(glm::abs(v[i].color - other->second[i].color)));
        }
    }
    return worst;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One frame of view preparation, ours then the reference's, each timed; ours is the iteration's time.
void timeBoth(benchmark::State& state, RenderQueue& q, ReferenceView& ref, const std::vector<MeshRenderer*>& renderers,
              const MainView& view, std::vector<double>& ours, std::vector<double>& theirs) {
    auto start = std::chrono::steady_clock::now();
    q.buildView(renderers, view.frustum, view.eye, view.pixelsPerMetre);
    ours.push_back(millisecondsSince(start));
    benchmark::DoNotOptimize(q.instances.data());
    start = std::chrono::steady_clock::now();
    ref.build(renderers, view.frustum, view.eye, view.pixelsPerMetre);
    theirs.push_back(millisecondsSince(start));
    benchmark::DoNotOptimize(ref.instances.data());
    state.SetIterationTime(ours.back() / 1000.0);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

// The CPU side alone for the same 10,000 units: culling, batching and detail choice of the main
// view (what the renderer does before its GL calls), headless, with ours and the reference above
// timed one after the other in every repetition. Between frames (outside the timing) every unit
// moves and every bone of every unit turns a little, as when a whole battle marches and is
// animated, so every part's world matrix changes each frame. Left out: the shadow cascades' caster
// lists (the same parts again, their matrices already worked out), the GL upload and draws, the
// animation's own pose sampling (the bones are set directly), health bars and particles.
// The argument is the number of worker threads; the time is ours. Counters: oursMs and refMs
// (medians of the same repetitions), firstFrameMs (the first frame, which learns the units'
// hierarchies), relearnMs (a frame after an arrow sticks into a unit, which learns the touched
// chunks again) and maxDiff
// (the largest difference between our instances and the reference's; it must be 0).
static void BM_RealUnitsViewBuild10000(benchmark::State& state) {
    auto e = realArmies(5000);
    Workers::setThreads(int(state.range(0)));
    const MainView view = mainView();
    const auto& [frustum, eye, pixelsPerMetre] = view;
    std::vector<Object*> units, bones;
    for (const auto& root : e->sceneRoots())
        if (root->compareTag("Knight") || root->compareTag("Enemy")) {
            units.push_back(root.get());
            // The animated skeleton: every object under the body that carries parts of its own.
            std::vector<Object*> open{root->findChild("Body")};
            while (!open.empty()) {
                Object* o = open.back();
                open.pop_back();
                if (!o || o->childCount() == 0) continue;
                bones.push_back(o);
                for (const auto& c : o->children()) open.push_back(c.get());
            }
        }
    const std::vector<MeshRenderer*>& renderers = e->module<Renderer>().registry().renderers();
    RenderQueue q;
    ReferenceView ref;
    const auto keepHierarchiesStart = std::chrono::steady_clock::now();
    q.buildView(renderers, frustum, eye, pixelsPerMetre);  // the first frame learns the hierarchies
    const double firstMs = millisecondsSince(keepHierarchiesStart);
    ref.build(renderers, frustum, eye, pixelsPerMetre);
    std::vector<double> ours, theirs;
    float step = 0.01f;
    const glm::quat turn = quatFromEuler({1.f, 0, 0}), back = glm::inverse(turn);
    for (auto _ : state) {
        for (Object* u : units) u->transform().setPosition(u->transform().position() + glm::vec3(step, 0, 0));
        for (Object* b : bones) b->transform().setLocalRotation(b->transform().localRotation() * (step > 0 ? turn : back));
        step = -step;
        timeBoth(state, q, ref, renderers, view, ours, theirs);
    }
    // An arrow sticking into a unit changes a parent: the next frame learns the hierarchies again.
    Object& arrow = units.front()->addChild("Arrow");
    arrow.add<MeshRenderer>().setMesh("cylinder");
    arrow.setParent(units.back(), true);
    const auto relearnStart = std::chrono::steady_clock::now();
    q.buildView(renderers, frustum, eye, pixelsPerMetre);
    const double relearnMs = millisecondsSince(relearnStart);
    ref.build(renderers, frustum, eye, pixelsPerMetre);
    Workers::setThreads(1);
    const float difference = differenceFromReference(q, ref);
    state.counters["renderers"] = double(renderers.size());
    state.counters["bones"] = double(bones.size());
    state.counters["drawn"] = double(q.drawn);
    state.counters["batches"] = double(q.opaque.size());
    state.counters["oursMs"] = median(ours);
    state.counters["refMs"] = median(theirs);
    state.counters["refOverOurs"] = median(theirs) / std::max(median(ours), 1e-9);
    state.counters["firstFrameMs"] = firstMs;
    state.counters["relearnMs"] = relearnMs;
    state.counters["maxDiff"] = double(difference);
    if (difference < 0.f || difference > 1e-4f) state.SkipWithError("the queue differs from the reference's");
}
BENCHMARK(BM_RealUnitsViewBuild10000)->Arg(1)->Arg(4)->Arg(15)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The same 10,000 real units as a battle changes them: between frames (outside the timing) every
// unit moves and every bone turns as above, and besides 5 units die (destroyed, each leaving its
// content ragdoll where it stood), 3 arrows are shot (new roots) and the 3 shot the frame before
// stick into a unit's bone (a change of parent). Ours follows the registry's logs and learns only
// the chunks these touch; the reference is the plain per-part way. Left out as above. Counters:
// oursMs, refMs (medians of the same repetitions), learntChunks (per frame, median, of chunks in
// use), maxDiff (after the last frame; order within a batch left out; it must be 0).
static void BM_RealUnitsBattleViewBuild10000(benchmark::State& state) {
    auto e = realArmies(5000);
    Workers::setThreads(int(state.range(0)));
    const MainView view = mainView();
    const auto& [frustum, eye, pixelsPerMetre] = view;
    struct Unit {
        Object* root;
        std::vector<Object*> bones;
    };
    std::vector<Unit> units;
    std::vector<Object*> loose;  // ragdolls' bones turn too
    for (const auto& root : e->sceneRoots())
        if (root->compareTag("Knight") || root->compareTag("Enemy")) {
            Unit u{root.get(), {}};
            std::vector<Object*> open{root->findChild("Body")};
            while (!open.empty()) {
                Object* o = open.back();
                open.pop_back();
                if (!o || o->childCount() == 0) continue;
                u.bones.push_back(o);
                for (const auto& c : o->children()) open.push_back(c.get());
            }
            units.push_back(std::move(u));
        }
    const std::vector<MeshRenderer*>& renderers = e->module<Renderer>().registry().renderers();
    RenderQueue q;
    ReferenceView ref;
    q.buildView(renderers, frustum, eye, pixelsPerMetre);  // the first frame learns the hierarchies
    std::vector<double> ours, theirs, learnt;
    std::vector<Object*> flying;
    float step = 0.01f;
    const glm::quat turn = quatFromEuler({1.f, 0, 0}), back = glm::inverse(turn);
    uint32_t pick = 12345;
    const auto next = [&](size_t n) {
        pick = pick * 1664525u + 1013904223u;
        return size_t(pick >> 8) % n;
    };
    for (auto _ : state) {
        for (Unit& u : units) {
            u.root->transform().setPosition(u.root->transform().position() + glm::vec3(step, 0, 0));
            for (Object* b : u.bones) b->transform().setLocalRotation(b->transform().localRotation() * (step > 0 ? turn : back));
        }
        for (Object* b : loose) b->transform().setLocalRotation(b->transform().localRotation() * (step > 0 ? turn : back));
        step = -step;
        for (int k = 0; k < 5 && units.size() > 100; ++k) {
            const size_t dead = next(units.size());
            Object* root = units[dead].root;
            std::string kind = root->name();
            if (kind.ends_with("(Clone)")) kind.resize(kind.size() - 7);
            const glm::vec3 at = root->transform().position();
            const glm::quat facing = root->transform().rotation();
            units.erase(units.begin() + ptrdiff_t(dead));
            e->destroyNow(*root);
            if (Object* t = e->templateByName(kind + " Ragdoll")) {
                Object& ragdoll = instantiate(*t, at, facing);
                for (const auto& c : ragdoll.children()) loose.push_back(c.get());
            }
        }
        for (Object* arrow : flying) {
            const Unit& target = units[next(units.size())];
            arrow->setParent(target.bones.empty() ? target.root : target.bones[next(target.bones.size())], true);
        }
        flying.clear();
        for (int k = 0; k < 3; ++k) {
            Object& arrow = e->createObject("Arrow");
            arrow.transform().setPosition({float(next(40)) - 20.f, 3.f, float(next(40)) - 20.f});
            arrow.transform().setLocalScale({0.03f, 0.03f, 0.7f});
            arrow.add<MeshRenderer>().setMesh("cylinder");
            flying.push_back(&arrow);
        }
        timeBoth(state, q, ref, renderers, view, ours, theirs);
        learnt.push_back(double(q.chunksLearnt));
    }
    Workers::setThreads(1);
    const float difference = differenceFromReference(q, ref);
    state.counters["renderers"] = double(renderers.size());
    state.counters["drawn"] = double(q.drawn);
    state.counters["oursMs"] = median(ours);
    state.counters["refMs"] = median(theirs);
    state.counters["refOverOurs"] = median(theirs) / std::max(median(ours), 1e-9);
    state.counters["learntChunks"] = median(learnt);
    state.counters["maxDiff"] = double(difference);
    if (difference < 0.f || difference > 1e-4f) state.SkipWithError("the queue differs from the reference's");
}
BENCHMARK(BM_RealUnitsBattleViewBuild10000)->Arg(1)->Arg(4)->Arg(15)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

BENCHMARK_MAIN();
