// What arrows and debris cost: a battle of N against N of the game's own unit templates, headless
// at 1/60 s a frame, a quarter of each army archers, in three lines run one after the other in
// each repetition, so every ratio comes from one repetition and the machine's load of that moment:
//
//   melee     all melee: the archers' ranks hold the melee kind of their rank instead
//   floor     the same units as "archers" (archers included, draining lives at their reach), but
//             no projectiles and no debris: the archers' arrow template is taken away and the
//             ragdolls' debris pieces come inactive. The floor of the same units.
//   arrows    the arrows alone: as "archers", but no splinters and no ragdoll debris
//   archers   the real thing: arrows (dynamic bodies with swept triggers, sticking, splinters) and
//             debris from every ragdoll
//
// Times are the process's CPU time (all threads), so a busy machine that takes the CPU away does
// not show as a slow frame; the wall-clock median is given beside them.
// Reported per line: median and 95th percentile frame, median physics time per frame (the
// physics world's steps: sync, Bullet, triggers and their callbacks; not the behaviours' physics
// ticks), arrows and debris pieces alive at the peak, frames run, units alive at the end. Then
// archers / floor (the cost of arrows and debris, to stay within 1.3) and archers / melee.
// Left out: rendering, audio, the level UI.
//
// usage: bench_archers [--size 2000] [--reps 1] [--seconds 30] [--lines melee,floor,arrows,archers]

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Registration.h"
#include "battle/Archer.h"
#include "battle/Arrow.h"
#include "battle/DeleteParticles.h"
#include "battle/Unit.h"
#include "battle/WalkArea.h"
#include "bench/battle/BattleWorld.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Module.h"
#include "engine/nav/NavSurface.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Camera.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}
constexpr float frame = 1.f / 60.f;
constexpr float spacing = 1.5f;  // [m] between neighbours of a rank and between ranks
constexpr float gap = 10.f;      // [m] from the middle of the field to each army's front rank
const char* const kinds[] = {"Heavy", "Shield", "Spear", "Sword"};

enum class Mode { Melee, Floor, Arrows, Archers };
const char* modeName(Mode m) {
    return m == Mode::Melee ? "melee" : m == Mode::Floor ? "floor" : m == Mode::Arrows ? "arrows" : "archers";
}

// Both armies as blocks of ranks facing each other across x = 0; the back quarter of the ranks
// are archers (in the melee line, the kind of their rank).
struct Layout {
    int n = 0, columns = 0, ranks = 0, archerRanks = 0;
    float ground = 0;
    glm::vec3 slot(int i, bool enemy) const {
        const float x = gap + spacing * float(i / columns);
        const float z = spacing * (float(i % columns) - 0.5f * float(columns - 1));
        return {enemy ? -x : x, 0.f, z};
    }
    bool archer(int i) const { return i / columns >= ranks - archerRanks; }
    std::string kind(int i, Mode m) const { return m != Mode::Melee && archer(i) ? "Archer" : kinds[(i / columns) % 4]; }
};

Layout layoutFor(int n) {
    Layout l;
    l.n = n;
    l.columns = std::max(1, int(std::ceil(std::sqrt(2.0 * n))));
    l.ranks = (n + l.columns - 1) / l.columns;
    l.archerRanks = std::max(1, int(std::lround(0.25 * l.ranks)));
    const float depth = gap + spacing * float(l.ranks);
    l.ground = std::ceil(std::max({60.f, 2.f * depth + 40.f, spacing * float(l.columns) + 40.f}) / 10.f) * 10.f;
    return l;
}

// Brackets the physics world's step: the first module of the phase starts the clock, the last
// one stops it.
struct PhysicsClock {
    double total = 0;
    double started = 0;
};
struct PhysicsStart final : engine::Module {
    PhysicsClock* clock = nullptr;
    int order() const override { return -1000000; }
    void physicsStep(float) override { if (clock) clock->started = cpuMs(); }
};
struct PhysicsStop final : engine::Module {
    PhysicsClock* clock = nullptr;
    int order() const override { return 1000000; }
    void physicsStep(float) override {
        if (clock) clock->total += cpuMs() - clock->started;
    }
};

struct Result {
    double median = 0, p95 = 0, physics = 0, wall = 0;
    int frames = 0, alive = 0;
    size_t arrowsPeak = 0, debrisPeak = 0;
};

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(std::ceil(q * double(v.size()))) - (q > 0 ? 1 : 0))];
}

Result battle(const Layout& l, Mode mode, int frames) {
    auto eng = bench::makeBattleWorld(SKIRMISH_CONTENT_DIR, l.ground, frame);

    // The floor: no arrows, and the ragdolls' debris pieces inactive; the arrows line keeps the
    // arrows but drops their splinters and the debris.
    if (mode == Mode::Floor || mode == Mode::Arrows)
        for (const char* side : {"Knight", "Enemy"})
            for (std::string k : {"Archer", "Heavy", "Shield", "Spear", "Sword"}) {
                engine::Object* t = eng->templateByName(std::string(side) + " " + k);
                if (!t) continue;
                if (auto* a = t->get<game::Archer>()) {
                    if (mode == Mode::Floor) a->arrow = nullptr;
                    else if (a->arrow)
                        if (auto* arrow = a->arrow->get<game::Arrow>()) arrow->splinters = nullptr;
                }
                if (auto* u = t->get<game::Unit>(); u && u->ragdoll)
                    for (auto* piece : u->ragdoll->getInChildren<game::DeleteParticles>(true)) piece->object().setActive(false);
            }

    PhysicsClock clock;
    eng->module<PhysicsStart>().clock = &clock;
    eng->module<PhysicsStop>().clock = &clock;

    for (int i = 0; i < l.n; ++i)
        for (bool enemy : {false, true}) {
            const std::string name = std::string(enemy ? "Enemy " : "Knight ") + l.kind(i, mode);
            engine::Object* t = eng->templateByName(name);
            if (!t) {
                std::fprintf(stderr, "bench_archers: no template \"%s\"\n", name.c_str());
                std::exit(1);
            }
            engine::Object& u = engine::instantiate(*t, l.slot(i, enemy), engine::quatFromEuler({0, enemy ? 90.f : -90.f, 0}));
            if (!enemy)
                if (auto* unit = u.get<game::Unit>()) unit->spread = true;
        }

    Result r;
    std::vector<double> times, physics, wall;
    times.reserve(size_t(frames));
    for (int f = 0; f < frames; ++f) {
        const double before = clock.total;
        const auto t0 = Clock::now();
        const double c0 = cpuMs();
        eng->runFrame();
        times.push_back(cpuMs() - c0);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        physics.push_back(clock.total - before);
        r.arrowsPeak = std::max(r.arrowsPeak, eng->findObjectsOfType<game::Arrow>().size());
        r.debrisPeak = std::max(r.debrisPeak, eng->findObjectsOfType<game::DeleteParticles>().size());
        if (eng->countWithTag("Knight") == 0 || eng->countWithTag("Enemy") == 0) break;
    }
    r.frames = int(times.size());
    r.median = percentile(times, 0.5);
    r.p95 = percentile(times, 0.95);
    r.physics = percentile(physics, 0.5);
    r.wall = percentile(wall, 0.5);
    r.alive = int(eng->countWithTag("Knight") + eng->countWithTag("Enemy"));
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    int size = 2000, reps = 1;
    float seconds = 30.f;
    std::string lines = "melee,floor,arrows,archers";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--size" && more) size = std::max(4, std::atoi(argv[++i]));
        else if (a == "--reps" && more) reps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--seconds" && more) seconds = std::max(0.1f, float(std::atof(argv[++i])));
        else if (a == "--lines" && more) lines = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_archers [--size 2000] [--reps 1] [--seconds 30] [--lines melee,floor,arrows,archers]\n");
            return 2;
        }
    }
    const Layout l = layoutFor(size);
    const int frames = int(std::lround(seconds / frame));
    std::printf("N = %d per side, %d ranks of %d, the back %d ranks archers (%d per side); up to %d frames\n", size,
                l.ranks, l.columns, l.archerRanks, std::min(size, l.archerRanks * l.columns), frames);
    std::printf("%-4s %-8s %10s %10s %12s %10s %8s %8s %7s %6s\n", "rep", "line", "median ms", "p95 ms", "physics ms",
                "wall ms", "arrows", "debris", "frames", "alive");
    for (int rep = 0; rep < reps; ++rep) {
        Result out[4];
        for (Mode m : {Mode::Melee, Mode::Floor, Mode::Arrows, Mode::Archers}) {
            if (lines.find(modeName(m)) == std::string::npos) continue;
            Result& r = out[int(m)];
            r = battle(l, m, frames);
            std::printf("%-4d %-8s %10.2f %10.2f %12.2f %10.2f %8zu %8zu %7d %6d\n", rep, modeName(m), r.median, r.p95,
                        r.physics, r.wall, r.arrowsPeak, r.debrisPeak, r.frames, r.alive);
            std::fflush(stdout);
        }
        const Result& a = out[int(Mode::Archers)];
        const Result& f = out[int(Mode::Floor)];
        const Result& m = out[int(Mode::Melee)];
        if (a.frames && f.frames)
            std::printf("rep %d: archers / floor %.2f (median), %.2f (p95)\n", rep, a.median / f.median, a.p95 / f.p95);
        if (a.frames && m.frames) std::printf("rep %d: archers / melee %.2f (median)\n", rep, a.median / m.median);
    }
    return 0;
}
