// The indexed opponent search chooses exactly what a plain scan of the tag search chooses, also
// when objects move, switch on or off, come and go between queries of one tick, and nothing is
// invalidated by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "battle/TargetIndex.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

using namespace engine;
using game::TargetIndex;

namespace {
struct Attacker : Behaviour {
    Ref<Object> target;
    bool archer = false;
};

constexpr float qnan = std::numeric_limits<float>::quiet_NaN();
constexpr float pinf = std::numeric_limits<float>::infinity();

// The plain scans: nearest by strictly smaller distance in tag-search order.
Object* plainNearest(const std::vector<Object*>& candidates, const glm::vec3& from) {
    Object* best = nullptr;
    float bestD = std::numeric_limits<float>::infinity();
    for (Object* o : candidates) {
        const float d = glm::distance(o->transform().position(), from);
        if (d < bestD) { best = o; bestD = d; }
    }
    return best;
}

// Active melee units of `allyTag` whose target is `target`.
int plainCount(Engine& e, const std::string& allyTag, const Object* target) {
    int n = 0;
    for (Object* o : e.findAllWithTag(allyTag)) {
        auto* a = o->get<Attacker>();
        if (a && !a->archer && a->target.get() == target) ++n;
    }
    return n;
}

Object* plainSpread(Engine& e, const std::string& tag, const std::string& allyTag, const glm::vec3& from, int& cap) {
    const std::vector<Object*> c = e.findAllWithTag(tag);
    std::vector<Object*> l = c;
    for (int pass = 0; pass < 300; ++pass) {
        for (size_t k = 0; k < c.size(); ++k) {
            Object* t = plainNearest(l, from);
            if (t && plainCount(e, allyTag, t) < cap) return t;
            std::erase(l, t);
        }
        ++cap;
        l = c;
    }
    return nullptr;
}

std::string where(const glm::vec3& p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
}

struct TargetSearch : ::testing::Test {
    TargetSearch() {
        Log::setEcho(false);
        eng = std::make_unique<Engine>();
        eng->newScene("Test");
        TargetIndex::get().setAttackerScan([this](std::vector<TargetIndex::AttackerRecord>& out) {
            for (Attacker* a : eng->findObjectsOfType<Attacker>()) out.push_back({&a->object(), a->target.get(), !a->archer});
        });
        // Prepared searches: every knight without a target, and the places the test names.
        TargetIndex::get().setSearcherScan([this](std::vector<TargetIndex::Searcher>& out) {
            for (Attacker* a : eng->findObjectsOfType<Attacker>())
                if (!a->target && a->object().compareTag("Knight")) out.push_back({&enemyTag, a->transform().position()});
            for (const glm::vec3& p : searchFrom) out.push_back({&enemyTag, p});
        });
    }
    /// Gathers the candidates of the searches to come, when this pass of a test uses them.
    void prepare() {
        if (prepared) TargetIndex::get().prepareSearches();
    }
    Object& unit(const std::string& tag, glm::vec3 p) {
        Object& o = eng->createObject(tag);
        o.setTag(tag);
        o.transform().setPosition(p);
        o.add<Attacker>();
        return o;
    }
    /// The index and the plain scan agree from `from`.
    void expectSameNearest(const glm::vec3& from, const std::string& what) {
        const auto active = eng->findAllWithTag("Enemy");
        Object* expected = plainNearest(active, from);
        Object* got = TargetIndex::get().nearest("Enemy", from);
        EXPECT_EQ(got, expected) << what << " from " << where(from) << ": got "
                                 << (got ? where(got->transform().position()) : "none") << ", plain "
                                 << (expected ? where(expected->transform().position()) : "none");
    }
    std::unique_ptr<Engine> eng;
    bool prepared = false;  ///< the pass with prepared searches
    std::string enemyTag = "Enemy";
    std::vector<glm::vec3> searchFrom;
};

// Queries far from the armies, off the ground plane, and at no finite place.
const glm::vec3 oddQueries[] = {
    {300, 0, -40}, {1e30f, 0, 0}, {-1e7f, 5, 1e7f}, {0, 50, 0}, {qnan, 0, 0}, {0, 0, pinf}, {-pinf, pinf, 0}, {0, qnan, 0},
};
}  // namespace

TEST_F(TargetSearch, NearestMatchesThePlainScanWhileArmiesChangeWithinATick) {
    for (bool withPrepared : {false, true}) {
        prepared = withPrepared;
        std::mt19937 rng(7);
        for (int round = 0; round < 20; ++round) {
            eng->newScene("Round");
            if (round % 2) eng->runFrame();  // some rounds in a frame of their own, some sharing one
            const int n = 5 + round * 10;
            // Whole-number positions on a small field: many candidates lie at exactly equal distances.
            std::uniform_int_distribution<int> coord(-12, 12), height(-3, 3);
            auto spot = [&] { return glm::vec3(float(coord(rng)), round % 3 ? 0.f : float(height(rng)), float(coord(rng))); };
            for (int i = 0; i < n; ++i) unit("Enemy", spot());
            std::vector<Object*> knights;
            for (int i = 0; i < n; ++i) knights.push_back(&unit("Knight", spot()));
            auto enemies = eng->findAllWithTag("Enemy");
            enemies[size_t(round) % enemies.size()]->setActive(false);  // inactive ones never count
            if (round % 4 == 1) enemies[1 % enemies.size()]->transform().setPosition({qnan, 0, 0});  // at no place yet
            auto queryAll = [&](const std::string& what) {
                for (Object* k : knights) expectSameNearest(k->transform().position(), what);
                for (const glm::vec3& q : oddQueries) expectSameNearest(q, what);
            };
            const std::string r = std::string(prepared ? "prepared, " : "") + "round " + std::to_string(round);
            searchFrom.assign(std::begin(oddQueries), std::end(oddQueries));
            prepare();
            queryAll(r);

            // Within the same tick, each change on its own: one moves next to a knight, the inactive
            // one comes back, one goes off, one is removed, one joins.
            enemies[1 % enemies.size()]->transform().setPosition(knights[0]->transform().position() + glm::vec3(0.5f, 0, 0));
            queryAll(r + ", after a move");
            enemies[size_t(round) % enemies.size()]->setActive(true);
            queryAll(r + ", after switching one on");
            if (enemies.size() > 3) {
                enemies[2]->setActive(false);
                queryAll(r + ", after switching one off");
                eng->destroyNow(*enemies[3]);
                queryAll(r + ", after a removal");
            }
            unit("Enemy", knights.back()->transform().position() + glm::vec3(0, 0, -0.25f));
            queryAll(r + ", after one joined");
            ASSERT_FALSE(HasFailure()) << r;

            // Next frame: everyone moves a little after the first query.
            eng->runFrame();
            queryAll(r + ", next frame");
            prepare();
            for (Object* e : eng->findAllWithTag("Enemy")) e->transform().translate({0.5f, 0, -0.5f}, Space::World);
            queryAll(r + ", next frame, after moves");
            ASSERT_FALSE(HasFailure()) << r;
        }
        EXPECT_EQ(TargetIndex::get().nearest("Nobody", {0, 0, 0}), nullptr);
    }
}

TEST_F(TargetSearch, NearestMatchesThePlainScanInTheCornerCases) {
    struct Case {
        const char* what;
        std::vector<glm::vec3> enemies;  ///< in creation order
        std::vector<glm::vec3> queries;
    };
    // The grid's cells are 2 m from the origin (0, 0) once 60 objects fill a 10 × 10 m field.
    std::vector<glm::vec3> filler(60, glm::vec3(10, 0, 10));
    auto with = [&](std::vector<glm::vec3> v) {
        v.insert(v.end(), filler.begin(), filler.end());
        v.push_back({0, 0, 0});
        return v;
    };
    const Case cases[] = {
        // From (1.5, 1) the query cell's edge is 0.5 away: ring 0 holds (1.5, 1.5) at 0.5, and
        // ring 1 holds (2, 1), also at 0.5 but earlier in order, so the search must look on.
        {"a tie exactly at the ring's stop distance", with({{2, 0, 1}, {1.5f, 0, 1.5f}}), {{1.5f, 0, 1}}},
        {"the same tie, later one first", with({{1.5f, 0, 1.5f}, {2, 0, 1}}), {{1.5f, 0, 1}}},
        {"on a cell's corner", with({{4, 0, 4}, {2, 0, 2}}), {{3, 0, 3}, {2, 0, 2}, {0, 0, 0}}},
        {"off the ground plane", with({{3, 4, 3}, {3, -1, 3}, {1, 9, 1}}), {{3, 0, 3}, {1, 8, 1}, {3, -20, 3}}},
        {"far out and at no finite place",
         {{qnan, 0, 0}, {pinf, 0, 0}, {2e6f, 0, 0}, {0, 0, -3e6f}, {1, 0, 1}, {0, qnan, 5}},
         {{0, 0, 0}, {2e6f, 0, 1}, {1e30f, 0, 0}, {0, 0, -1e9f}, {qnan, qnan, qnan}}},
        {"only far out", {{5e6f, 0, 0}, {-5e6f, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {5e6f, 0, 3}}},
        {"all at one spot", {{2, 0, 2}, {2, 0, 2}, {2, 0, 2}}, {{2, 0, 2}, {0, 0, 0}}},
        {"one alone", {{-7, 0, 3}}, {{-7, 0, 3}, {100, 0, 100}}},
    };
    for (bool withPrepared : {false, true})
        for (const Case& c : cases) {
            prepared = withPrepared;
            eng->newScene("Case");
            for (const glm::vec3& p : c.enemies) unit("Enemy", p);
            searchFrom = c.queries;
            prepare();
            for (const glm::vec3& q : c.queries) expectSameNearest(q, std::string(prepared ? "prepared, " : "") + c.what);
        }
}

// A unit turning toward its opponent is told to the index so that the next search need not read
// every place again; that must not hide an opponent carried along by the turn.
TEST_F(TargetSearch, NearestMatchesThePlainScanAfterTurnsToldToTheIndex) {
    struct Case {
        const char* what;
        bool childFromStart;  ///< one enemy hangs below the turning object when the grid is built
        bool childLater;      ///< it is put there after the grid was built (and checked)
    };
    const Case cases[] = {
        {"only root enemies turn", false, false},
        {"an enemy hangs below the turning object", true, false},
        {"an enemy is put below the turning object after the grid was built", false, true},
    };
    TargetIndex& index = TargetIndex::get();
    for (const Case& c : cases) {
        eng->newScene("Turns");
        std::vector<Object*> enemies;
        for (int i = 0; i < 12; ++i) enemies.push_back(&unit("Enemy", {float(i % 4) * 3.f, 0, float(i / 4) * 3.f}));
        Object& turning = unit("Knight", {20, 0, 0});
        Object& rider = unit("Enemy", {24, 0, 0});  // 4 m to the side of the turning knight
        if (c.childFromStart) rider.setParent(&turning);
        unit("Enemy", {20, 0, -14});
        unit("Enemy", {20, 0, 14});
        // The rider, once swung round to (20, 0, ±4), is the nearest from one of these; before, the
        // enemies at (20, 0, ±14) are.
        const glm::vec3 from{20, 0, -8}, other{20, 0, 8};
        expectSameNearest(from, c.what);  // builds the grid and checks its places
        if (c.childLater) {
            rider.setParent(&turning);
            expectSameNearest(from, std::string(c.what) + ", after the parenting");
        }
        // Turns of root enemies, then of the knight: the rider swings round to the search's side.
        for (Object* e : {enemies[0], enemies[5], &turning}) {
            const uint64_t before = Transform::latestVersion();
            e->transform().lookAt(e->transform().position() + glm::vec3(1, 0, 0));
            index.turnedOnly(*e, before);
            for (const glm::vec3& q : {from, other, glm::vec3(0, 0, 0)})
                expectSameNearest(q, std::string(c.what) + ", after a turn of " + e->name());
        }
    }
}

TEST_F(TargetSearch, SpreadingAndCountsMatchThePlainSearchAsAlliesPickTargets) {
    struct Case {
        const char* what;
        int enemies, knightsPerEnemy;
        int archerEvery;   ///< every n-th knight is an archer (0: none)
        int nearestEvery;  ///< every n-th knight searches the nearest only, as archers and enemies do (0: none)
        int startCap;
        bool inactive;     ///< some knights and enemies switched off
        bool newFrames;    ///< each pick in a frame of its own, so the counts are rebuilt before it
        float height;      ///< spread of heights off the ground plane
    };
    const Case cases[] = {
        {"one tick, archers among them", 4, 6, 5, 0, 1, false, false, 0.f},
        {"frame by frame", 3, 5, 0, 0, 1, false, true, 0.f},
        {"nearest searchers, frame by frame", 3, 4, 0, 2, 1, false, true, 0.f},
        {"nearest searchers in one tick", 5, 3, 4, 3, 1, false, false, 0.f},
        {"caps starting above 1", 3, 6, 0, 0, 3, false, false, 0.f},
        {"inactive knights and enemies", 5, 4, 0, 0, 1, true, false, 0.f},
        {"inactive ones, frame by frame", 4, 4, 3, 5, 2, true, true, 0.f},
        {"off the ground plane", 6, 4, 0, 4, 1, false, false, 6.f},
        {"a lone enemy", 1, 8, 3, 0, 1, false, true, 0.f},
    };
    std::mt19937 rng(11);
    // Every case twice: the second time with the searches prepared at the start of each tick.
    const size_t count = std::size(cases);
    for (size_t pass = 0; pass < 2 * count; ++pass) {
        const Case& c = cases[pass % count];
        prepared = pass >= count;
        eng->newScene("Case");
        std::uniform_int_distribution<int> coord(-8, 8);
        std::uniform_real_distribution<float> height(-c.height, c.height);
        auto spot = [&] { return glm::vec3(float(coord(rng)), c.height > 0 ? height(rng) : 0.f, float(coord(rng))); };
        std::vector<Object*> enemies, knights;
        for (int i = 0; i < c.enemies; ++i) enemies.push_back(&unit("Enemy", spot()));
        for (int i = 0; i < c.enemies * c.knightsPerEnemy; ++i) {
            Object& k = unit("Knight", spot());
            k.get<Attacker>()->archer = c.archerEvery && i % c.archerEvery == c.archerEvery - 1;
            knights.push_back(&k);
        }
        if (c.inactive) {
            enemies.back()->setActive(false);
            for (size_t i = 0; i < knights.size(); i += 4) knights[i]->setActive(false);
        }
        // Each knight in turn searches as a unit without a target does, and takes what it found.
        searchFrom.clear();
        prepare();
        for (size_t i = 0; i < knights.size(); ++i) {
            if (c.newFrames) {
                eng->runFrame();
                prepare();
            }
            if (c.inactive && i == knights.size() / 2) {
                enemies.back()->setActive(true);  // an enemy switched on within the tick
                knights[0]->setActive(true);      // with its target: a knight that comes back counts again
                knights[0]->get<Attacker>()->target = enemies.back();
            }
            const std::string what = std::string(prepared ? "prepared, " : "") + c.what + ", knight " + std::to_string(i);
            if (!knights[i]->activeInHierarchy()) continue;
            Attacker* a = knights[i]->get<Attacker>();
            const glm::vec3 p = knights[i]->transform().position();
            const bool nearestOnly = c.nearestEvery && i % c.nearestEvery == 0;
            Object* got;
            if (nearestOnly) {
                got = TargetIndex::get().nearest("Enemy", p);
                ASSERT_EQ(got, plainNearest(eng->findAllWithTag("Enemy"), p)) << what;
            } else {
                int cap = c.startCap, plainCap = c.startCap;
                Object* expected = plainSpread(*eng, "Enemy", "Knight", p, plainCap);
                got = TargetIndex::get().spreadingTarget("Enemy", p, "Knight", cap);
                ASSERT_EQ(got, expected) << what;
                ASSERT_EQ(cap, plainCap) << what;
            }
            a->target = got;
            if (got) TargetIndex::get().targetTaken("Knight", *got, !a->archer);
            for (Object* e : eng->findAllWithTag("Enemy"))
                ASSERT_EQ(TargetIndex::get().attackers("Knight", *e), plainCount(*eng, "Knight", e)) << what;
        }
    }
}

TEST_F(TargetSearch, ThreeSpreadingAlliesAndTwoOpponents) {
    Object& nearE = unit("Enemy", {4, 0, 0});
    Object& farE = unit("Enemy", {8, 0, 0});
    Object* k[3] = {&unit("Knight", {0, 0, 0}), &unit("Knight", {0, 0, 1}), &unit("Knight", {0, 0, 2})};
    int cap[3] = {1, 1, 1};
    Object* got[3];
    for (int i = 0; i < 3; ++i) {
        got[i] = TargetIndex::get().spreadingTarget("Enemy", k[i]->transform().position(), "Knight", cap[i]);
        k[i]->get<Attacker>()->target = got[i];
        TargetIndex::get().targetTaken("Knight", *got[i], true);
    }
    EXPECT_EQ(got[0], &nearE);
    EXPECT_EQ(got[1], &farE);
    EXPECT_EQ(got[2], &nearE) << "the third raises its cap to 2 and takes the nearer";
    EXPECT_EQ(cap[2], 2);
}

TEST_F(TargetSearch, TheLastPassCanStillSucceedAndThenTheSearchGivesUpWithTheCapRaisedByThePasses) {
    struct Case {
        int crowd;  ///< melee knights already on the one enemy
        int startCap;
        bool found;
        int capAfter;
    };
    // Pass p (0 … 299) accepts fewer than startCap + p attackers.
    const Case cases[] = {
        {298, 1, true, 299}, {299, 1, true, 300}, {300, 1, false, 301}, {400, 1, false, 301},
        {300, 2, true, 301}, {301, 2, false, 302},
    };
    for (const Case& c : cases) {
        eng->newScene("Case");
        Object& e1 = unit("Enemy", {1, 0, 0});
        for (int i = 0; i < c.crowd; ++i) unit("Knight", {0, 0, float(i) * 0.01f}).get<Attacker>()->target = &e1;
        const std::string what = std::to_string(c.crowd) + " on it, cap " + std::to_string(c.startCap);
        int cap = c.startCap, plainCap = c.startCap;
        Object* plain = plainSpread(*eng, "Enemy", "Knight", {0, 0, 0}, plainCap);
        EXPECT_EQ(plain != nullptr, c.found) << what;
        EXPECT_EQ(plainCap, c.capAfter) << what;
        EXPECT_EQ(TargetIndex::get().spreadingTarget("Enemy", {0, 0, 0}, "Knight", cap), plain) << what;
        EXPECT_EQ(cap, c.capAfter) << what;
    }
    // From no finite place every pass fails, as in the plain search.
    int cap = 1;
    EXPECT_EQ(TargetIndex::get().spreadingTarget("Enemy", {qnan, 0, 0}, "Knight", cap), nullptr);
    EXPECT_EQ(cap, 301);
}
