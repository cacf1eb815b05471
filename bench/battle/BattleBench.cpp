// The whole battle of N against N units, headless at 1/60 s a frame, from the first frame to the
// end (one army gone, or the time limit), against two floors our libraries set for the same
// battle. Each repetition runs ours, then both floors, so every ratio comes from one repetition
// and the machine's load of that moment.
//
// Lines:
//   real      the game's own unit templates from content/ (the four melee troops of each army,
//             one kind per rank; the player's army spreads over its targets as the levels say)
//   stand-in  the small stand-in units of bench/battle/content (capsule, no clips, no ragdoll
//             body), kept to compare with earlier figures
//
// Floors (bare libraries, no game code, no animation, no ragdolls, no audio):
//   ref       the reference: a DetourCrowd set up as our navigation was set up before the work on
//             speed (avoidance quality 1, query range 12 × radius, the same mesh and agent
//             parameters), plus bare
//             Bullet capsules moved to the agents every physics step with one world step each
//   cheap     the cheapest sensible floor: avoidance quality 0, query range 6 × radius, and the
//             broadphase predicting the capsules' motion
// A floor replays our battle's traffic: each agent is sent where our unit was heading whenever
// that point moved by more than 1.5 m, and leaves crowd and world in the frame our unit died.
//
// Reported per size and repetition: median and 95th percentile frame, frames run, units alive at
// the end, peak resident memory of the line; the ratios ours / floor of the same repetition; and
// in a line of its own the navigation's mean share of a frame: our whole navigation update
// (agents, crowd and write-back) against the floors' bare crowd update; and a line per thread
// count with our frame's phases (each module of a phase apart), mean milliseconds a frame.
//
// Ours and the floors run in one process, with the allocator the game is linked with.
//
// With several thread counts (--threads 1,4,15), each repetition runs our battle once per count
// (the floors are single-threaded libraries and run once); "x1" is the speed-up over the first
// count of the same repetition. The battle itself is the same on every count.
//
// usage: bench_battle [--sizes 100,500,2000,5000] [--reps 3] [--lines real,stand-in]
//                     [--max-seconds 120] [--threads 1]

#include <malloc.h>
#if SKIRMISH_MIMALLOC
#include <mimalloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "app/Registration.h"
#include "battle/Unit.h"
#include "battle/WalkArea.h"
#include "bench/battle/BattleWorld.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Workers.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavSurface.h"
#include "engine/nav/NavWorld.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Camera.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr float frame = 1.f / 60.f;
constexpr float step = 0.02f;
constexpr float spacing = 1.5f;  // [m] between neighbours of a rank and between ranks
constexpr float gap = 10.f;      // [m] from the middle of the field to each army's front rank

const char* const kinds[] = {"Heavy", "Shield", "Spear", "Sword"};

// Both armies as blocks of ranks facing each other across x = 0; the ground fits them with room
// to walk around.
struct Layout {
    int n = 0;
    int columns = 0, ranks = 0;
    float ground = 0;  // [m] side of the square ground
    glm::vec3 slot(int i, bool enemy) const {
        const float x = gap + spacing * float(i / columns);
        const float z = spacing * (float(i % columns) - 0.5f * float(columns - 1));
        return {enemy ? -x : x, 0.f, z};
    }
    const char* kind(int i) const { return kinds[(i / columns) % 4]; }
};

Layout layoutFor(int n) {
    Layout l;
    l.n = n;
    l.columns = std::max(1, int(std::ceil(std::sqrt(2.0 * n))));
    l.ranks = (n + l.columns - 1) / l.columns;
    const float depth = gap + spacing * float(l.ranks);
    l.ground = std::ceil(std::max({60.f, 2.f * depth + 40.f, spacing * float(l.columns) + 40.f}) / 10.f) * 10.f;
    return l;
}

struct Stats {
    double median = 0, p95 = 0, peakMB = 0;
    double navMs = 0;  // mean per frame: our navigation update, or the floor's crowd update
    int frames = 0, alive = 0;
    std::vector<engine::Engine::PhaseTime> phases;  // ours only: the frame loop's phases, summed
};

Stats summarise(std::vector<double> t) {
    Stats s;
    s.frames = int(t.size());
    if (t.empty()) return s;
    std::sort(t.begin(), t.end());
    s.median = t[t.size() / 2];
    s.p95 = t[std::min(t.size() - 1, size_t(std::ceil(0.95 * double(t.size()))) - 1)];
    return s;
}

// Peak resident memory of one line: the mark is reset before it and read after it, once the
// allocator has given back what the line before freed.
void resetPeak() {
#if SKIRMISH_MIMALLOC
    mi_collect(true);
#endif
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}
double peakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// What a floor replays of our battle: in frame `frame`, unit `slot` heads for `to`, or dies.
struct TraceEvent {
    int frame, slot;
    bool dies;
    glm::vec3 to;
};

struct Line {
    std::string name;
    std::string contentDir;
    bool real = false;
};

std::unique_ptr<engine::Engine> makeWorld(const Line& line, const Layout& l) {
    return bench::makeBattleWorld(line.contentDir, l.ground, frame);
}

// Our battle. With `trace`, also writes down what the floors replay (outside the timed part).
Stats ourBattle(const Line& line, const Layout& l, int maxFrames, std::vector<TraceEvent>* trace) {
    resetPeak();
    auto eng = makeWorld(line, l);
    eng->setTimingPhases(true);
    std::vector<engine::Ref<engine::Object>> units;
    std::vector<engine::Ref<engine::NavAgent>> agents;  // found once: the trace reads them every frame
    std::vector<glm::vec3> sentTo;
    for (int i = 0; i < l.n; ++i)
        for (bool enemy : {false, true}) {
            const std::string name = line.real ? std::string(enemy ? "Enemy " : "Knight ") + l.kind(i)
                                               : std::string(enemy ? "Enemy Sword" : "Knight Sword");
            engine::Object* t = eng->templateByName(name);
            if (!t) {
                std::fprintf(stderr, "bench_battle: no template \"%s\"\n", name.c_str());
                std::exit(1);
            }
            engine::Object& u = engine::instantiate(*t, l.slot(i, enemy), engine::quatFromEuler({0, enemy ? 90.f : -90.f, 0}));
            if (!enemy && line.real)
                if (auto* unit = u.get<game::Unit>()) unit->spread = true;
            units.emplace_back(u);
            agents.emplace_back(u.get<engine::NavAgent>());
        }
    sentTo.assign(units.size(), glm::vec3(1e9f));
    std::vector<char> dead(units.size(), 0);
    std::vector<double> times;
    times.reserve(size_t(maxFrames));
    for (int f = 0; f < maxFrames; ++f) {
        const auto t0 = Clock::now();
        eng->runFrame();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (trace)
            for (size_t i = 0; i < units.size(); ++i) {
                if (dead[i]) continue;
                if (!units[i]) {
                    dead[i] = 1;
                    trace->push_back({f, int(i), true, {}});
                    continue;
                }
                const engine::NavAgent* agent = agents[i].get();
                if (agent && agent->hasDestination() && glm::distance(agent->destination(), sentTo[i]) > 1.5f) {
                    sentTo[i] = agent->destination();
                    trace->push_back({f, int(i), false, sentTo[i]});
                }
            }
        if (eng->countWithTag("Knight") == 0 || eng->countWithTag("Enemy") == 0) break;
    }
    Stats s = summarise(std::move(times));
    s.navMs = engine::NavWorld::get().updateMilliseconds() / std::max(1, s.frames);
    s.alive = int(eng->countWithTag("Knight") + eng->countWithTag("Enemy"));
    s.phases = eng->phaseTimes();
    eng.reset();
    s.peakMB = peakMegabytes();
    return s;
}

// Where our frames went, as mean milliseconds a frame, biggest first (phases under 0.05 ms left out).
void printPhases(const Stats& s, int threads) {
    auto phases = s.phases;
    std::stable_sort(phases.begin(), phases.end(), [](const auto& a, const auto& b) { return a.milliseconds > b.milliseconds; });
    std::printf("#   phases, mean ms a frame (%d thr):", threads);
    for (const auto& p : phases) {
        const double ms = p.milliseconds / std::max(1, s.frames);
        if (ms >= 0.05) std::printf(" %s %.2f;", p.phase.c_str(), ms);
    }
    std::printf("\n");
}

// A floor: bare DetourCrowd and Bullet doing our battle's traffic for as many frames as ours ran.
Stats floorBattle(const Line& line, const Layout& l, int frames, const std::vector<TraceEvent>& trace, bool cheap) {
    resetPeak();
    auto eng = makeWorld(line, l);  // the same mesh and crowd set-up as our units get
    engine::NavWorld& nav = engine::NavWorld::get();
    const int count = 2 * l.n;
    std::unique_ptr<dtCrowd, engine::DetourFree> crowd(dtAllocCrowd());
    const engine::NavAgent& agentProto = *eng->templateByName("Knight Sword")->get<engine::NavAgent>();
    dtCrowdAgentParams params = nav.paramsFor(agentProto);
    crowd->init(count + 16, params.radius + 0.2f, nav.navMesh());
    nav.configureCrowd(*crowd);
    // Fixed here, not read from our navigation: the floors stay where they were when the work
    // on speed began (avoidance quality 1, query range 12 × radius), whatever the game uses now.
    params.obstacleAvoidanceType = cheap ? 0 : 1;
    params.collisionQueryRange = (cheap ? 6.f : 12.f) * params.radius;
    std::unique_ptr<dtNavMeshQuery, engine::DetourFree> query(dtAllocNavMeshQuery());
    query->init(nav.navMesh(), 2048);
    const float extents[3] = {3, 10, 3};
    dtQueryFilter filter;
    for (int i = 0; i < count; ++i) {
        const glm::vec3 from = l.slot(i / 2, i % 2 == 1);
        float at[3];
        dtPolyRef ref = 0;
        query->findNearestPoly(&from.x, extents, &filter, &ref, at);
        crowd->addAgent(at, &params);
    }

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    if (cheap) broadphase.m_prediction = 1.f;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    btCapsuleShape capsule(0.4f, 1.05f);
    std::vector<std::unique_ptr<btCollisionObject>> bodies;
    for (int i = 0; i < count; ++i) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(&capsule);
        o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        world.addCollisionObject(o.get(), btBroadphaseProxy::KinematicFilter,
                                 btBroadphaseProxy::AllFilter ^ (btBroadphaseProxy::KinematicFilter | btBroadphaseProxy::StaticFilter));
        bodies.push_back(std::move(o));
    }
    std::vector<char> alive(size_t(count), 1);

    size_t next = 0;
    float accumulator = 0.f;
    double crowdMs = 0;
    std::vector<double> times;
    times.reserve(size_t(frames));
    for (int f = 0; f < frames; ++f) {
        const auto t0 = Clock::now();
        // Our frame f's decisions reach the crowd in our frame f + 1, and so here.
        for (; next < trace.size() && trace[next].frame < f; ++next) {
            const TraceEvent& e = trace[next];
            if (!alive[size_t(e.slot)]) continue;
            if (e.dies) {
                alive[size_t(e.slot)] = 0;
                crowd->removeAgent(e.slot);
                world.removeCollisionObject(bodies[size_t(e.slot)].get());
                continue;
            }
            float to[3];
            dtPolyRef ref = 0;
            query->findNearestPoly(&e.to.x, extents, &filter, &ref, to);
            if (ref) crowd->requestMoveTarget(e.slot, ref, to);
        }
        const auto c0 = Clock::now();
        crowd->update(frame, nullptr);
        crowdMs += std::chrono::duration<double, std::milli>(Clock::now() - c0).count();
        accumulator += frame;
        while (accumulator >= step - 1e-6f) {
            accumulator -= step;
            for (int i = 0; i < count; ++i) {
                if (!alive[size_t(i)]) continue;
                const float* p = crowd->getAgent(i)->npos;
                bodies[size_t(i)]->getWorldTransform().setOrigin({p[0], p[1] + 0.925f, p[2]});
            }
            world.stepSimulation(step, 0);
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    for (int i = 0; i < count; ++i)
        if (alive[size_t(i)]) world.removeCollisionObject(bodies[size_t(i)].get());
    Stats s = summarise(std::move(times));
    s.navMs = crowdMs / std::max(1, s.frames);
    s.alive = int(std::count(alive.begin(), alive.end(), 1));
    bodies.clear();
    crowd.reset();
    query.reset();
    eng.reset();
    s.peakMB = peakMegabytes();
    return s;
}

std::vector<int> parseList(const std::string& s) {
    std::vector<int> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::atoi(item.c_str()));
    return out;
}

double middle(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {100, 500, 2000, 5000};
    int reps = 3;
    float maxSeconds = 120.f;
    std::string lines = "real,stand-in";
    std::vector<int> threadCounts = {1};
    bool floors = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--sizes" && more) sizes = parseList(argv[++i]);
        else if (a == "--reps" && more) reps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--max-seconds" && more) maxSeconds = float(std::atof(argv[++i]));
        else if (a == "--lines" && more) lines = argv[++i];
        else if (a == "--threads" && more) threadCounts = parseList(argv[++i]);
        else if (a == "--no-floors") floors = false;  // ours alone, for profiling
        else {
            std::fprintf(stderr, "usage: bench_battle [--sizes 100,500,2000,5000] [--reps 3] [--lines real,stand-in] [--max-seconds 120] [--threads 1,15] [--no-floors]\n");
            return 2;
        }
    }
    std::vector<Line> chosen;
    if (lines.find("real") != std::string::npos) chosen.push_back({"real", SKIRMISH_CONTENT_DIR, true});
    if (lines.find("stand-in") != std::string::npos) chosen.push_back({"stand-in", BENCH_CONTENT_DIR, false});
    const int maxFrames = int(maxSeconds / frame + 0.5f);

    std::printf("# whole battle, headless, 1/60 s frames, at most %.0f s; times in ms\n", double(maxSeconds));
    std::printf("%-9s %5s %3s %3s | %-20s %6s %6s %5s | %-13s %4s | %-13s %4s | %6s %6s %5s\n", "line", "N", "rep", "thr",
                "ours median/p95", "frames", "alive", "MB", "ref med/p95", "MB", "cheap med/p95", "MB", "/ref", "/cheap", "x1");
    for (const Line& line : chosen)
        for (int n : sizes) {
            const Layout l = layoutFor(n);
            std::vector<TraceEvent> trace;
            const size_t counts = threadCounts.size();
            std::vector<std::vector<double>> toRef(counts), toCheap(counts), med(counts), p95(counts), speedUp(counts);
            for (int r = 0; r < reps; ++r) {
                std::vector<Stats> ours;
                for (size_t t = 0; t < counts; ++t) {
                    engine::Workers::setThreads(threadCounts[t]);
                    ours.push_back(ourBattle(line, l, maxFrames, floors && r == 0 && t == 0 ? &trace : nullptr));
                }
                engine::Workers::setThreads(1);
                const Stats ref = floors ? floorBattle(line, l, ours[0].frames, trace, false) : Stats{};
                const Stats cheap = floors ? floorBattle(line, l, ours[0].frames, trace, true) : Stats{};
                for (size_t t = 0; t < counts; ++t) {
                    const Stats& o = ours[t];
                    toRef[t].push_back(o.median / ref.median);
                    toCheap[t].push_back(o.median / cheap.median);
                    med[t].push_back(o.median);
                    p95[t].push_back(o.p95);
                    speedUp[t].push_back(ours[0].median / o.median);
                    std::printf("%-9s %5d %3d %3d | %8.2f / %-9.2f %6d %6d %5.0f | %5.2f / %-5.2f %4.0f | %5.2f / %-5.2f %4.0f | %6.2f %6.2f %5.2f\n",
                                line.name.c_str(), n, r, threadCounts[t], o.median, o.p95, o.frames, o.alive, o.peakMB,
                                ref.median, ref.p95, ref.peakMB, cheap.median, cheap.p95, cheap.peakMB, toRef[t].back(),
                                toCheap[t].back(), speedUp[t].back());
                }
                std::printf("#   navigation, mean ms a frame: ours");
                for (size_t t = 0; t < counts; ++t) std::printf(" %.2f (%d thr)", ours[t].navMs, threadCounts[t]);
                if (floors) std::printf(", crowd update of ref %.2f, of cheap %.2f", ref.navMs, cheap.navMs);
                std::printf("\n");
                for (size_t t = 0; t < counts; ++t) printPhases(ours[t], threadCounts[t]);
                std::fflush(stdout);
            }
            for (size_t t = 0; t < counts; ++t)
                std::printf("%-9s %5d med %3d | %8.2f / %-9.2f (medians of the repetitions)  ours/ref %.2f  ours/cheap %.2f  x1 %.2f\n",
                            line.name.c_str(), n, threadCounts[t], middle(med[t]), middle(p95[t]), middle(toRef[t]),
                            middle(toCheap[t]), middle(speedUp[t]));
            std::fflush(stdout);
        }
    return 0;
}
