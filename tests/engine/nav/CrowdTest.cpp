// The crowd under the agents: the same walk on any number of worker threads, paths around
// obstacles and around each other, and a crowd that grows while its agents walk.

#include <algorithm>
#include <cstring>
#include <vector>

#include "NavScene.h"
#include "engine/core/Workers.h"
#include "engine/nav/Crowd.h"
#include "engine/nav/NavWorld.h"

using engine::NavAgent;
using engine::Navigation;

namespace {

struct NavCrowdTest : NavScene {
    ~NavCrowdTest() override { engine::Workers::setThreads(1); }

    void freshScene() {
        eng.reset();
        eng = std::make_unique<engine::Engine>();
        eng->newScene("Field");
    }
    static uint64_t mix(uint64_t h, const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
        return h;
    }
    /// The smallest ground distance between two of `agents`.
    static float closest(const std::vector<NavAgent*>& agents) {
        float best = 1e9f;
        for (size_t i = 0; i < agents.size(); ++i)
            for (size_t j = i + 1; j < agents.size(); ++j)
                best = std::min(best, flatDistance(agents[i]->transform().position(), agents[j]->transform().position()));
        return best;
    }

    // Two armies of 120 cross through each other around a rock, chasing moving points; on the
    // way some stop and go on, some are switched off and on, some are moved by code. A hash of
    // every agent's position and rotation, frame by frame.
    std::vector<uint64_t> skirmish(int threads) {
        engine::Workers::setThreads(threads);
        freshScene();
        ground(80.f);
        obstacle({0, 0, 0}, {4, 2, 8});
        std::vector<NavAgent*> all;
        for (int i = 0; i < 240; ++i) {
            const bool left = i % 2 == 0;
            const float z = 1.2f * float((i / 2) % 20 - 10), x = 14.f + 1.2f * float(i / 40);
            NavAgent& a = agent({left ? -x : x, 0, z});
            a.radius = 0.4f;
            a.stoppingDistance = (i % 7 == 0) ? 1.5f : 0.f;
            all.push_back(&a);
        }
        std::vector<uint64_t> hashes;
        for (int f = 0; f < 600; ++f) {
            for (size_t i = 0; i < all.size(); ++i) {
                NavAgent& a = *all[i];
                const bool left = i % 2 == 0;
                const float drift = 0.02f * float(f % 60);
                a.setDestination({left ? 16.f : -16.f, 0, 1.2f * float(int(i / 2) % 20 - 10) * 0.5f + drift});
                if (i % 11 == 0) a.isStopped = f >= 100 && f < 160;
                if (i % 13 == 0 && f == 120) a.setEnabled(false);
                if (i % 13 == 0 && f == 150) a.setEnabled(true);
            }
            if (f == 200) all[5]->transform().setPosition({0, 0, 20});
            e().runFrame();
            uint64_t h = 1469598103934665603ull;
            for (NavAgent* a : all) {
                const glm::vec3 p = a->transform().position();
                const glm::quat q = a->transform().rotation();
                h = mix(h, &p, sizeof p);
                h = mix(h, &q, sizeof q);
            }
            hashes.push_back(h);
        }
        // Something happened: the armies got past each other.
        int across = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            const float x = all[i]->transform().position().x;
            if (i % 2 == 0 ? x > 2.f : x < -2.f) ++across;
        }
        EXPECT_GT(across, 60) << threads << " threads";
        return hashes;
    }
};

}  // namespace

TEST_F(NavCrowdTest, AWalkThroughEachOtherIsBitIdenticalOnAnyNumberOfThreads) {
    const std::vector<uint64_t> one = skirmish(1);
    for (int threads : {2, 4, 15}) {
        const std::vector<uint64_t> many = skirmish(threads);
        ASSERT_EQ(many.size(), one.size());
        for (size_t f = 0; f < one.size(); ++f) ASSERT_EQ(many[f], one[f]) << threads << " threads, frame " << f;
    }
}

TEST_F(NavCrowdTest, AnAgentWalksAroundARockWithoutEnteringIt) {
    ground();
    obstacle({0, 0, 0}, {4, 2, 10});
    NavAgent& a = agent({-10, 0, 0.5f});
    a.setDestination({10, 0, -0.5f});
    float deepest = 0.f;  // how far into the rock's footprint it ever got
    ASSERT_TRUE(runUntil([&] {
        const glm::vec3 p = a.transform().position();
        deepest = std::max(deepest, std::min(2.f - std::abs(p.x), 5.f - std::abs(p.z)));
        return a.arrived();
    }, 20.f));
    EXPECT_LE(deepest, 0.f);
    EXPECT_LT(flatDistance(a.transform().position(), {10, 0, -0.5f}), 0.2f);
}

TEST_F(NavCrowdTest, TwoFilesWalkingHeadOnPassEachOtherWithoutOverlapping) {
    ground();
    std::vector<NavAgent*> all;
    for (int i = 0; i < 24; ++i) {
        const bool left = i % 2 == 0;
        const float z = 1.3f * float(i / 2) - 7.f;
        NavAgent& a = agent({left ? -12.f : 12.f, 0, z});
        a.radius = 0.5f;
        a.setDestination({left ? 12.f : -12.f, 0, z});
        all.push_back(&a);
    }
    float nearest = 1e9f;
    ASSERT_TRUE(runUntil([&] {
        nearest = std::min(nearest, closest(all));
        for (NavAgent* a : all)
            if (!a->arrived()) return false;
        return true;
    }, 30.f));
    EXPECT_GT(nearest, 0.7f) << "two agents of radius 0.5 came this close";
    for (NavAgent* a : all) EXPECT_LT(flatDistance(a->transform().position(), a->destination()), 0.3f);
}

TEST_F(NavCrowdTest, AStoppedAgentStandsStillAndWalksOnWhenReleased) {
    ground();
    NavAgent& a = agent({-10, 0, 0});
    a.setDestination({10, 0, 0});
    e().runSeconds(1.f);
    a.isStopped = true;
    e().runFrame();
    const glm::vec3 stood = a.transform().position();
    const uint64_t plans = Navigation::pathPlans();
    e().runSeconds(2.f);
    EXPECT_EQ(a.transform().position(), stood);
    EXPECT_FALSE(a.arrived());
    EXPECT_NEAR(a.remainingDistance(), 10.f - stood.x, 0.3f);
    a.isStopped = false;
    e().runSeconds(0.5f);
    EXPECT_GT(a.transform().position().x, stood.x + 0.5f);
    ASSERT_TRUE(runUntil([&] { return a.arrived(); }, 10.f));
    EXPECT_EQ(Navigation::pathPlans(), plans) << "the kept path is walked on";
}

TEST_F(NavCrowdTest, ASwitchedOffAgentIsNoLongerInTheWay) {
    ground();
    NavAgent& blocker = agent({0, 0, 0}, "Blocker");
    e().runFrame();
    blocker.setEnabled(false);
    NavAgent& a = agent({-6, 0, 0});
    a.setDestination({6, 0, 0});
    float nearest = 1e9f;
    ASSERT_TRUE(runUntil([&] {
        nearest = std::min(nearest, std::abs(a.transform().position().z));
        return a.arrived();
    }, 10.f));
    EXPECT_LT(nearest, 0.05f) << "it walked straight through the empty place";
}

TEST_F(NavCrowdTest, GrowingWhileAgentsWalkKeepsTheirPathsAndPace) {
    Navigation::settings().initialCrowdSize = 4;
    ground();
    std::vector<NavAgent*> first;
    for (int i = 0; i < 4; ++i) {
        NavAgent& a = agent({-20.f, 0, -6.f + 4.f * float(i)});
        a.setDestination({20.f, 0, -6.f + 4.f * float(i)});
        first.push_back(&a);
    }
    e().runSeconds(1.f);
    const uint64_t plans = Navigation::pathPlans();
    std::vector<glm::vec3> before;
    for (NavAgent* a : first) before.push_back(a->transform().position());
    std::vector<NavAgent*> later;
    for (int i = 0; i < 30; ++i) {
        NavAgent& a = agent({-20.f + 1.3f * float(i), 0, 20});
        a.setDestination({-20.f + 1.3f * float(i), 0, 10});
        later.push_back(&a);
    }
    e().runFrame();
    EXPECT_GE(Navigation::crowdCapacity(), 34);
    EXPECT_EQ(Navigation::pathPlans(), plans + 30) << "only the newcomers plan";
    for (size_t i = 0; i < first.size(); ++i) {
        const float step = flatDistance(first[i]->transform().position(), before[i]);
        EXPECT_GT(step, 0.02f);
        EXPECT_LT(step, first[i]->speed * e().fixedFrameTime() + 1e-3f);
    }
    ASSERT_TRUE(runUntil([&] {
        for (NavAgent* a : first)
            if (!a->arrived()) return false;
        for (NavAgent* a : later)
            if (!a->arrived()) return false;
        return true;
    }, 20.f));
}

TEST_F(NavCrowdTest, ADestinationDriftingEveryTickIsFollowedWithoutANewPlan) {
    ground();
    NavAgent& a = agent({-10, 0, 0});
    a.setDestination({8, 0, 0});
    e().runFrame();
    const uint64_t plans = Navigation::pathPlans();
    // The point drifts 2 m sideways, a little every frame, as a walking target does.
    glm::vec3 goal{8, 0, 0};
    for (int f = 0; f < 100; ++f) {
        goal.z += 0.02f;
        a.setDestination(goal);
        e().runFrame();
    }
    ASSERT_TRUE(runUntil([&] { return a.arrived(); }, 10.f));
    EXPECT_LT(flatDistance(a.transform().position(), goal), 0.2f) << "it went where the point went";
    EXPECT_EQ(Navigation::pathPlans(), plans) << "the path's end slid along";
}

// The neighbour search passes over cells and whole rings it judges too far: what a full search
// keeps must be what a search through every agent finds (the nearest twelve seen within each
// agent's range and the margin, nearest first, equal distances by index; the neighbours the
// nearest six of them within the range), in crowds dense and sparse, for agents of different
// ranges, and with agents unseen or not searching among them. The steps after it rank those
// candidates alone, until the agent is due a search again.
TEST_F(NavCrowdTest, TheNeighboursFoundAreTheNearestOfAllAgents) {
    ground(80.f);
    e().runFrame();
    engine::NavWorld& nav = engine::NavWorld::get();
    ASSERT_TRUE(nav.hasMesh());
    engine::Crowd crowd;
    ASSERT_TRUE(crowd.init(1200, nav.navMesh()));
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    ASSERT_TRUE(query && dtStatusSucceed(query->init(nav.navMesh(), 256)));
    uint32_t seed = 12345;
    auto uniform = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    const float extent[3] = {2, 4, 2};
    const glm::vec2 centres[] = {{-20, -20}, {15, 5}, {0, 25}};
    const float spreads[] = {4.f, 12.f, 30.f};  // dense, loose, scattered
    for (int i = 0; i < 1200; ++i) {
        const glm::vec2 c = centres[i % 3];
        const float s = spreads[i % 3];
        float pos[3] = {c.x + s * (uniform() - 0.5f), 0.f, c.y + s * (uniform() - 0.5f)};
        pos[0] = std::clamp(pos[0], -38.f, 38.f);
        pos[2] = std::clamp(pos[2], -38.f, 38.f);
        engine::CrowdParams p;
        p.radius = 0.3f + 0.4f * uniform();
        p.queryRange = p.radius * 6.f;
        p.seen = i % 17 != 0;
        p.searches = i % 19 != 0;
        const int index = crowd.add(pos, p);
        ASSERT_GE(index, 0);
        dtPolyRef ref = 0;
        float target[3], goal[3] = {-pos[0], 0.f, -pos[2]};
        query->findNearestPoly(goal, extent, &crowd.filter(), &ref, target);
        ASSERT_NE(ref, 0u);
        crowd.requestMoveTarget(index, ref, target);
    }
    // Steps from positions the ones before moved and pushed apart: full searches and reused ones.
    using Agent = engine::CrowdAgent;
    int searched = 0, reused = 0;
    for (int step = 0; step < 6; ++step) {
        std::vector<glm::vec3> before;
        for (int i = 0; i < 1200; ++i) before.push_back({crowd.agent(i).npos[0], crowd.agent(i).npos[1], crowd.agent(i).npos[2]});
        std::vector<int> ages;
        for (int i = 0; i < 1200; ++i) ages.push_back(crowd.agent(i).searchAge);
        crowd.update(1.f / 60.f);
        int full = 0;
        for (int i = 0; i < 1200; ++i) {
            const Agent& a = crowd.agent(i);
            if (!a.params.searches) {
                EXPECT_EQ(a.nneis, 0);
                continue;
            }
            auto distance = [&](int j) {
                const float dx = before[size_t(i)].x - before[size_t(j)].x, dz = before[size_t(i)].z - before[size_t(j)].z;
                return dx * dx + dz * dz;
            };
            const float range = a.params.queryRange, reach = range + Agent::searchMargin;
            std::vector<std::pair<float, int>> want;
            if (a.searchAge == 0) {  // a full search: every agent looked at
                ++searched;
                std::vector<std::pair<float, int>> all;
                for (int j = 0; j < 1200; ++j)
                    if (j != i && crowd.agent(j).params.seen && distance(j) <= reach * reach) all.push_back({distance(j), j});
                std::sort(all.begin(), all.end());
                all.resize(std::min<size_t>(all.size(), Agent::maxCandidates));
                ASSERT_EQ(a.ncandidates, int(all.size())) << "agent " << i << ", step " << step;
                for (int k = 0; k < a.ncandidates; ++k) EXPECT_EQ(a.candidates[k], all[size_t(k)].second) << "agent " << i << ", candidate " << k;
                for (const auto& c : all)
                    if (c.first <= range * range) want.push_back(c);
            } else {  // reused: only while young and near where it searched
                ++reused;
                EXPECT_EQ(a.searchAge, ages[size_t(i)] + 1);
                EXPECT_LE(a.searchAge, Agent::reuseSteps);
                const float dx = before[size_t(i)].x - a.searchedAt[0], dz = before[size_t(i)].z - a.searchedAt[2];
                EXPECT_LE(dx * dx + dz * dz, 0.25f * Agent::searchMargin * Agent::searchMargin);
                for (int k = 0; k < a.ncandidates; ++k) {
                    const int j = a.candidates[k];
                    if (crowd.agent(j).params.seen && distance(j) <= range * range) want.push_back({distance(j), j});
                }
                std::sort(want.begin(), want.end());
            }
            want.resize(std::min<size_t>(want.size(), Agent::maxNeighbours));
            ASSERT_EQ(a.nneis, int(want.size())) << "agent " << i << ", step " << step;
            for (int k = 0; k < a.nneis; ++k) EXPECT_EQ(a.neis[k], want[size_t(k)].second) << "agent " << i << ", neighbour " << k;
            full += a.nneis == Agent::maxNeighbours;
        }
        EXPECT_GT(full, 300);  // the dense crowd fills its lists: the pruning was put to work
    }
    EXPECT_GT(searched, 2000);
    EXPECT_GT(reused, 2000);
    dtFreeNavMeshQuery(query);
}
