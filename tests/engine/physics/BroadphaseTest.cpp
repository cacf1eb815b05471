// Our broadphase answers a move's pair search from its grid; Bullet's walks its trees. Driven
// through the same creations, moves, teleports and removals, both must hold the same pairs in
// the same order, and count the same overlaps (which paces Bullet's pair cleanup).

#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <btBulletCollisionCommon.h>

#include "engine/core/Workers.h"
#include "engine/physics/Broadphase.h"

namespace {

// Filter groups as the world makes them: a layer in the low bits, and an "active" bit for
// triggers and dynamic bodies. Two passive bodies never pair, nor do layers 1 and 2.
constexpr int activeBit = 64;
bool groupsPair(int a, int b) {
    if (!((a | b) & activeBit)) return false;
    const int la = a & 31, lb = b & 31;
    return !((la == 1 && lb == 2) || (la == 2 && lb == 1));
}

struct Filter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
        return groupsPair(a->m_collisionFilterGroup, b->m_collisionFilterGroup);
    }
};

// One broadphase with its own proxies (whose client objects are collision objects, as in a world).
struct Side {
    explicit Side(std::unique_ptr<btDbvtBroadphase> b) : broadphase(std::move(b)), dispatcher(&config) {
        broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    }
    void create(const btVector3& lo, const btVector3& hi, int group) {
        objects.push_back(std::make_unique<btCollisionObject>());
        proxies.push_back(broadphase->createProxy(lo, hi, 0, objects.back().get(), group, -1, &dispatcher));
    }
    void destroy(size_t i) {
        broadphase->destroyProxy(proxies[i], &dispatcher);
        proxies[i] = nullptr;
    }
    std::vector<std::pair<int, int>> pairs() {
        std::vector<std::pair<int, int>> out;
        const btBroadphasePairArray& a = broadphase->getOverlappingPairCache()->getOverlappingPairArray();
        for (int i = 0; i < a.size(); ++i) out.emplace_back(a[i].m_pProxy0->getUid(), a[i].m_pProxy1->getUid());
        return out;
    }
    btDefaultCollisionConfiguration config;
    Filter filter;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    btCollisionDispatcher dispatcher;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<btBroadphaseProxy*> proxies;
};

struct Body {
    btVector3 at, half, velocity;
    int       group;
};

struct CrowdRun {
    uint64_t plannedSearches = 0, brokenPlans = 0, gridSearches = 0, treeWalks = 0;
    size_t   pairs = 0;
};

// Drives Bullet's broadphase and two of ours through the same crowd for 240 steps. Ours both get
// tree volumes `looseMargin` wide for the passive bodies; with Bullet's own margin they must match
// Bullet step by step, else each other. The second of ours plans its moves on four workers (as
// the world does with threads to spare): most steps are planned whole, on every fifth one call
// differs from its plan (which ends it there), and the plan is ended in turn by the caller, by a
// removal or by the pair update.
CrowdRun crowd(btScalar looseMargin) {
    engine::Workers::setThreads(4);
    CrowdRun run;
    Side bullet(std::make_unique<btDbvtBroadphase>());
    auto* grid = new engine::Broadphase([](const void*, int a, int b) { return groupsPair(a, b); }, nullptr);
    Side ours{std::unique_ptr<btDbvtBroadphase>(grid)};
    auto* planner = new engine::Broadphase([](const void*, int a, int b) { return groupsPair(a, b); }, nullptr);
    Side planned{std::unique_ptr<btDbvtBroadphase>(planner)};
    grid->setLooseMargin(looseMargin, activeBit);
    planner->setLooseMargin(looseMargin, activeBit);
    Side& reference = looseMargin == gDbvtMargin ? bullet : ours;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1.f, 1.f);

    // A ground over everything, 400 passive capsules in a 30 m square, 60 active bodies
    // (ragdoll pieces walking with the crowd, and darts flying fast) on layers 0 … 2.
    std::vector<Body> bodies;
    bodies.push_back({{0, -0.5f, 0}, {100, 0.5f, 100}, {0, 0, 0}, 0});
    for (int i = 0; i < 400; ++i)
        bodies.push_back({{15 * unit(rng), 0.9f, 15 * unit(rng)}, {0.4f, 0.9f, 0.4f},
                          {0.08f * unit(rng), 0, 0.08f * unit(rng)}, 1 + i % 2});
    for (int i = 0; i < 60; ++i) {
        const bool dart = i % 3 == 0;
        bodies.push_back({{15 * unit(rng), 1.f, 15 * unit(rng)}, dart ? btVector3(0.05f, 0.05f, 0.3f) : btVector3(0.2f, 0.2f, 0.2f),
                          dart ? btVector3(0, 0, 0.6f) : btVector3(0.05f * unit(rng), 0, 0.05f * unit(rng)),
                          activeBit | (i % 3)});
    }
    auto create = [&](const Body& b) {
        for (Side* side : {&bullet, &ours, &planned}) side->create(b.at - b.half, b.at + b.half, b.group);
    };
    for (const Body& b : bodies) create(b);

    struct Move {
        size_t    body;
        btVector3 lo, hi;
    };
    std::vector<Move> moves;
    std::vector<engine::Broadphase::PlannedMove> plan;
    for (int step = 0; step < 240; ++step) {
        moves.clear();
        for (size_t i = 1; i < bodies.size(); ++i) {
            Body& b = bodies[i];
            if (!bullet.proxies[i]) continue;
            if (step % 7 == int(i % 7)) continue;  // some stand still, and settle in the fixed tree
            b.at += b.velocity;
            if (std::abs(b.at.x()) > 16 || std::abs(b.at.z()) > 16) b.at = {15 * unit(rng), b.at.y(), -15};  // teleport
            moves.push_back({i, b.at - b.half, b.at + b.half});
        }
        plan.clear();
        for (const Move& m : moves) plan.push_back({planned.proxies[m.body], m.lo, m.hi});
        if (step % 5 == 3) plan[plan.size() / 2].lo += btVector3(0.01f, 0, 0);  // the call will differ
        EXPECT_TRUE(planner->planMoves(plan)) << "step " << step;
        for (const Move& m : moves)
            for (Side* side : {&bullet, &ours, &planned})
                side->broadphase->setAabb(side->proxies[m.body], m.lo, m.hi, &side->dispatcher);
        if (step % 3 == 0) planner->endPlan();  // else a removal or the pair update ends it
        if (step % 20 == 10) {  // units die and others come
            const size_t gone = 1 + size_t(step) % 400;
            if (bullet.proxies[gone])
                for (Side* side : {&bullet, &ours, &planned}) side->destroy(gone);
            const Body b{{15 * unit(rng), 0.9f, 15 * unit(rng)}, {0.4f, 0.9f, 0.4f}, {0.08f, 0, 0}, activeBit | 0};
            bodies.push_back(b);
            create(b);
        }
        EXPECT_EQ(ours.broadphase->m_newpairs, reference.broadphase->m_newpairs) << "step " << step;
        EXPECT_EQ(planned.broadphase->m_newpairs, reference.broadphase->m_newpairs) << "step " << step;
        for (Side* side : {&bullet, &ours, &planned}) side->broadphase->calculateOverlappingPairs(&side->dispatcher);
        EXPECT_EQ(ours.pairs(), reference.pairs()) << "step " << step;
        EXPECT_EQ(planned.pairs(), reference.pairs()) << "step " << step;
        if (::testing::Test::HasFailure()) break;
    }
    run.pairs = reference.pairs().size();
    run.gridSearches = grid->gridSearches();
    run.treeWalks = grid->treeWalks();
    run.plannedSearches = planner->plannedSearches();
    run.brokenPlans = planner->brokenPlans();
    for (size_t i = 0; i < bullet.proxies.size(); ++i)
        if (bullet.proxies[i])
            for (Side* side : {&bullet, &ours, &planned}) side->destroy(i);
    engine::Workers::setThreads(1);
    return run;
}

}  // namespace

TEST(Broadphase, KeepsBulletsPairsTheirOrderAndItsOverlapCountThroughACrowd) {
    const CrowdRun run = crowd(gDbvtMargin);
    EXPECT_GT(run.pairs, 50u);
    EXPECT_GT(run.gridSearches, 10000u);
    EXPECT_GT(run.treeWalks, 0u);  // the fall-back for several new pairs at once was taken, too
    EXPECT_GT(run.plannedSearches, 10000u);
    EXPECT_EQ(run.brokenPlans, 48u);  // every fifth step's differing call, and only those
}

// Looser volumes for passive bodies: planned and unplanned moves still agree (the plan knows the
// margin), and the passive bodies change the tree (and search for pairs) far less often.
TEST(Broadphase, LooseVolumesForPassiveBodiesAgreeWhenPlannedAndSpareTreeUpdates) {
    const CrowdRun run = crowd(0.15f);
    EXPECT_GT(run.pairs, 50u);
    EXPECT_GT(run.plannedSearches, 2000u);
    EXPECT_EQ(run.brokenPlans, 48u);
    const CrowdRun tight = crowd(gDbvtMargin);
    // (Here every body stands still one step in seven and comes back from the fixed tree with
    // tight bounds, so fewer moves are spared than in a march.)
    EXPECT_LT(run.gridSearches + run.treeWalks, tight.gridSearches * 3 / 4);
}
