// The same battle on any number of worker threads: real units of both armies, from the march
// through the fighting and the deaths, compared frame by frame (a hash of every unit's position
// and rotation) and at the end (the whole state dump).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/Registration.h"
#include "battle/Unit.h"
#include "battle/WalkArea.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/StateDump.h"
#include "engine/core/Workers.h"
#include "engine/nav/NavSurface.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Camera.h"

namespace {

// Runs one fixed battle in a fresh engine for each worker count and demands bit-identical results.
// fight() builds the scene, steps it frame by frame and returns an Outcome: one hash per frame,
// the text dump of the end state and the count of survivors. The test takes the single-threaded
// run as the reference and holds the other runs against it. Worker count, log echo and preference
// store are set through static calls that reach beyond the engine object, so fight() makes them
// before creating it.
struct Outcome {
    std::vector<uint64_t> frameHashes;
    std::string finalDump;
    size_t alive = 0;
};

// One FNV-1a pass over raw bytes, xor before multiply. Passing the result back in as h chains
// several values into one hash. It sees bits, not values: 0.0 and -0.0 hash differently.
uint64_t mix(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// 150 a side of the four melee troops, ranks 1.5 m apart, 20 m between the armies.
Outcome fight(int threads, int frames) {
    engine::Workers::setThreads(threads);
    engine::Log::setEcho(false);
    engine::setContentDir(SKIRMISH_CONTENT_DIR);
    // A new in-memory store per run, so settings left by one run cannot steer the next.
    engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
    engine::Engine eng;
    app::registerAllTypes();
    eng.newScene("Battle");
    engine::Object& ground = eng.createObject("Ground");
    ground.setTag("Battle ground");
    auto& plane = ground.add<engine::MeshCollider>();
    plane.setPrimitive(engine::MeshCollider::Primitive::Plane);
    plane.setSize({80, 0, 80});
    ground.add<engine::NavSurface>();
    eng.createObject("Walk Area").add<game::WalkArea>().area = {60, 10, 60};
    engine::Object& cam = eng.createObject("Camera");
    cam.transform().setPosition({0, 40, -40});
    cam.add<engine::Camera>().isMain = true;
    engine::Navigation::build();
    engine::Physics::setLayerCollision(9, 10, false);
    engine::Physics::setLayerCollision(10, 10, false);
    const char* kinds[] = {"Heavy", "Shield", "Spear", "Sword"};
    const int n = 150, columns = 15;
    for (int i = 0; i < n; ++i)
        for (bool enemy : {false, true}) {
            // i / columns is the rank, i % columns the place in it. i = 0 gives x = 10, z = -10.5;
            // i = 149 gives x = 23.5, z = 10.5. Enemies mirror x, which puts the front ranks 20 m
            // apart.
            const float x = 10.f + 1.5f * float(i / columns), z = 1.5f * float(i % columns - columns / 2);
            // Each rank is of one kind. Ten ranks over four kinds make 45 Heavy, 45 Shield, 30
            // Spear and 30 Sword a side.
            const std::string name = std::string(enemy ? "Enemy " : "Knight ") + kinds[(i / columns) % 4];
            engine::Object& u = engine::instantiate(*eng.templateByName(name), {enemy ? -x : x, 0, z},
                                                    engine::quatFromEuler({0, enemy ? 90.f : -90.f, 0}));
            if (!enemy) u.get<game::Unit>()->spread = true;
        }

    Outcome out;
    for (int f = 0; f < frames; ++f) {
        eng.runFrame();
        uint64_t h = 1469598103934665603ull;
        for (game::Unit* u : eng.findObjectsOfType<game::Unit>()) {
            const glm::vec3 p = u->transform().position();
            const glm::quat q = u->transform().rotation();
            // The hash runs on from unit to unit, so the order in which the units are found counts
            // as well as their poses.
            h = mix(mix(h, &p, sizeof p), &q, sizeof q);
        }
        out.frameHashes.push_back(h);
    }
    out.alive = eng.countWithTag("Knight") + eng.countWithTag("Enemy");
    out.finalDump = engine::dumpObjects(eng).dump();
    // The worker count outlives this engine; tests run later in the same process start from one
    // thread again.
    engine::Workers::setThreads(1);
    return out;
}

TEST(Threads, ABattleIsBitIdenticalOnAnyNumberOfThreads) {
    const int frames = 900;  // 15 s: the march, the clash, deaths and ragdolls
    const Outcome one = fight(1, frames);
    // 300 is both armies at full strength. The two bounds make sure the compared frames include
    // deaths and still have units moving at the end.
    ASSERT_LT(one.alive, 300u) << "the battle should have cost lives by then";
    ASSERT_GT(one.alive, 0u);
    for (int threads : {2, 4, 15}) {
        const Outcome many = fight(threads, frames);
        ASSERT_EQ(many.frameHashes.size(), one.frameHashes.size());
        // ASSERT leaves the test at the first differing frame, the one nearest the cause; later
        // frames would mostly repeat the same divergence.
        for (size_t f = 0; f < one.frameHashes.size(); ++f)
            ASSERT_EQ(many.frameHashes[f], one.frameHashes[f]) << threads << " threads, first difference in frame " << f;
        EXPECT_EQ(many.alive, one.alive) << threads << " threads";
        // Compared as a bool, so a failure prints the short message and not two whole dumps.
        EXPECT_TRUE(many.finalDump == one.finalDump) << threads << " threads: the final state dumps differ";
    }
}

}  // namespace
