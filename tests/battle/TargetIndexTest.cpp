// The indexed opponent search chooses exactly what a plain scan of the tag search chooses.

#include <gtest/gtest.h>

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

struct TargetSearch : ::testing::Test {
    TargetSearch() {
        Log::setEcho(false);
        eng = std::make_unique<Engine>();
        eng->newScene("Test");
        TargetIndex::get().setAttackerScan([this](const TargetIndex::AttackerVisitor& visit) {
            for (Attacker* a : eng->findObjectsOfType<Attacker>()) visit(a->object(), a->target.get(), !a->archer);
        });
    }
    Object& unit(const std::string& tag, glm::vec3 p) {
        Object& o = eng->createObject(tag);
        o.setTag(tag);
        o.transform().setPosition(p);
        o.add<Attacker>();
        return o;
    }
    std::unique_ptr<Engine> eng;
};
}  // namespace

TEST_F(TargetSearch, NearestMatchesThePlainScanOnRandomArmiesTiesIncluded) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        eng->newScene("Round");
        TargetIndex::get().invalidate();
        const int n = 5 + round * 10;
        // Whole-number positions on a small field: many candidates lie at exactly equal distances.
        std::uniform_int_distribution<int> coord(-12, 12);
        for (int i = 0; i < n; ++i) unit("Enemy", {float(coord(rng)), 0.f, float(coord(rng))});
        for (int i = 0; i < n; ++i) unit("Knight", {float(coord(rng)), 0.f, float(coord(rng))});
        auto enemies = eng->findAllWithTag("Enemy");
        enemies[size_t(round) % enemies.size()]->setActive(false);  // inactive ones never count
        const auto active = eng->findAllWithTag("Enemy");
        for (Object* k : eng->findAllWithTag("Knight")) {
            const glm::vec3 p = k->transform().position();
            ASSERT_EQ(TargetIndex::get().nearest("Enemy", p), plainNearest(active, p)) << "round " << round;
        }
        // Far outside the armies too.
        ASSERT_EQ(TargetIndex::get().nearest("Enemy", {300, 0, -40}), plainNearest(active, {300, 0, -40}));
    }
    EXPECT_EQ(TargetIndex::get().nearest("Nobody", {0, 0, 0}), nullptr);
}

TEST_F(TargetSearch, SpreadingMatchesThePlainSearchAsAlliesPickTargets) {
    std::mt19937 rng(11);
    for (int round = 0; round < 8; ++round) {
        eng->newScene("Round");
        TargetIndex::get().invalidate();
        std::uniform_int_distribution<int> coord(-8, 8);
        const int enemies = 1 + round;
        for (int i = 0; i < enemies; ++i) unit("Enemy", {float(coord(rng)), 0.f, float(coord(rng))});
        std::vector<Object*> knights;
        for (int i = 0; i < 6 * enemies; ++i) {
            Object& k = unit("Knight", {float(coord(rng)), 0.f, float(coord(rng))});
            k.get<Attacker>()->archer = i % 5 == 4;
            knights.push_back(&k);
        }
        // Each knight in turn searches as a unit without a target does, and takes what it found.
        std::vector<int> caps(knights.size(), 1), plainCaps(knights.size(), 1);
        for (size_t i = 0; i < knights.size(); ++i) {
            const glm::vec3 p = knights[i]->transform().position();
            Object* expected = plainSpread(*eng, "Enemy", "Knight", p, plainCaps[i]);
            Object* got = TargetIndex::get().spreadingTarget("Enemy", p, "Knight", caps[i]);
            ASSERT_EQ(got, expected) << "round " << round << " knight " << i;
            ASSERT_EQ(caps[i], plainCaps[i]);
            Attacker* a = knights[i]->get<Attacker>();
            a->target = got;
            if (got) TargetIndex::get().targetTaken("Knight", *got, !a->archer);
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

TEST_F(TargetSearch, EveryPassFailingGivesUpWithTheCapRaisedByThePasses) {
    Object& e1 = unit("Enemy", {1, 0, 0});
    for (int i = 0; i < 400; ++i) {  // 400 melee knights already on the one enemy
        Object& k = unit("Knight", {0, 0, float(i) * 0.01f});
        k.get<Attacker>()->target = &e1;
    }
    int cap = 1;
    EXPECT_EQ(TargetIndex::get().spreadingTarget("Enemy", {0, 0, 0}, "Knight", cap), nullptr);
    EXPECT_EQ(cap, 301);
    int plainCap = 1;
    EXPECT_EQ(plainSpread(*eng, "Enemy", "Knight", {0, 0, 0}, plainCap), nullptr);
    EXPECT_EQ(plainCap, 301);
}
