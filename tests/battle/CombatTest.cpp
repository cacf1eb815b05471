// The enemy army and unit combat.

#include "LevelFixture.h"
#include "engine/nav/NavAgent.h"
#include "engine/ui/Slider.h"

using game::Unit;

namespace {
constexpr float step = engine::Time::physicsStep;
}

struct Combat : LevelFixture {
    void SetUp() override { load(); }
    /// A woken unit of a template at a position (the enemy army's units are removed first).
    engine::Object& awake(const char* templateName, glm::vec3 at) {
        engine::Object& o = engine::instantiate(*eng->templateByName(templateName), at, glm::quat(1, 0, 0, 0));
        placement().disableUnit(o);
        placement().enableUnit(o);
        return o;
    }
    void removeEnemyArmy() {
        seconds(1.f);
        for (engine::Object* e : eng->findAllWithTag("Enemy")) eng->destroyNow(*e);
    }
};

TEST_F(Combat, TheArmySpawnsInListOrderOnePerFrameAtMostFacingPlusX) {
    // Frame 1 (in load) spawned the first; spawnDelay 0.1 s: the next comes six frames later.
    game::EnemyArmy* army = eng->findObjectOfType<game::EnemyArmy>();
    ASSERT_EQ(army->spawnedEnemies.size(), 1u);
    frames(1);
    EXPECT_EQ(army->spawnedEnemies.size(), 1u);
    seconds(1.f);
    ASSERT_EQ(army->spawnedEnemies.size(), 2u) << "two templates, two empty cells";
    // N = 2, P = (-10, 3, 0): list entries 0 and 2 stand above (-8, 2) and (-10, 2).
    const glm::vec3 a = army->spawnedEnemies[0]->transform().position();
    const glm::vec3 b = army->spawnedEnemies[1]->transform().position();
    EXPECT_NEAR(a.x, -8.f, 1e-4f);
    EXPECT_NEAR(a.z, 2.f, 1e-4f);
    EXPECT_NEAR(a.y, 0.f, 1e-4f) << "on the ground, whatever the army's height";
    EXPECT_NEAR(b.x, -10.f, 1e-4f);
    EXPECT_NEAR(b.z, 2.f, 1e-4f);
    for (const auto& e : army->spawnedEnemies) {
        const glm::vec3 f = e->transform().forward();
        EXPECT_NEAR(f.x, 1.f, 1e-4f);
        EXPECT_FALSE(e->get<Unit>()->enabled()) << "frozen as it comes";
    }
    EXPECT_TRUE(army->finishedSpawning());
}

TEST_F(Combat, ReachAtExactlyTheStoppingDistanceDrainsDamageTimesTheStep) {
    removeEnemyArmy();
    engine::Object& knight = awake("Knight Sword", {0, 0, 0});
    engine::Object& enemy = awake("Enemy Sword", {1.5f, 0, 0});
    frames(1);  // start steps
    Unit& k = *knight.get<Unit>();
    Unit& e = *enemy.get<Unit>();
    knight.transform().setPosition({0, 0, 0});
    enemy.transform().setPosition({1.5f, 0, 0});
    const float before = e.lives;
    eng->runFrame(step);  // exactly one physics tick
    EXPECT_EQ(k.currentTarget.get(), &enemy);
    EXPECT_TRUE(knight.get<engine::Animator>()->getBool("Attacking")) << "the test is ≤";
    EXPECT_NEAR(before - e.lives, step * k.damage, 1e-5f);
}

TEST_F(Combat, LivesOfExactlyOneKeepAUnitAliveBelowOneItDiesIntoARagdoll) {
    removeEnemyArmy();
    engine::Object& knight = awake("Knight Sword", {4, 0, 4});
    frames(1);
    Unit& k = *knight.get<Unit>();
    k.lives = 1.f;
    eng->runFrame(step);
    EXPECT_FALSE(k.isDead());
    engine::Ref<engine::Object> alive(knight);
    k.lives = 0.999f;
    const glm::vec3 last = knight.transform().position();
    eng->runFrame(step);
    EXPECT_FALSE(alive) << "removed at the end of the frame in which it died";
    engine::Object* ragdoll = eng->find("Ragdoll(Clone)");
    ASSERT_NE(ragdoll, nullptr);
    EXPECT_NEAR(glm::distance(ragdoll->transform().position(), last), 0.f, 1e-4f);
    EXPECT_EQ(ragdoll->tag(), "Untagged");
}

TEST_F(Combat, EquallyNearOpponentsGoToTheFirstInSearchOrder) {
    removeEnemyArmy();
    engine::Object& first = awake("Enemy Sword", {-5, 0, 3});
    awake("Enemy Sword", {-5, 0, -3});
    engine::Object& knight = awake("Knight Sword", {0, 0, 0});
    frames(1);
    knight.get<Unit>()->currentTarget = nullptr;
    EXPECT_EQ(knight.get<Unit>()->findCurrentTarget(), &first);
}

TEST_F(Combat, WithoutOpponentsUnitsStopAttackingAndWander) {
    removeEnemyArmy();
    engine::Object& knight = awake("Knight Sword", {0, 0, 0});
    frames(1);
    knight.get<engine::Animator>()->setBool("Attacking", true);
    eng->runFrame(step);
    EXPECT_FALSE(knight.get<engine::Animator>()->getBool("Attacking"));
    EXPECT_LE(knight.get<engine::NavAgent>()->stoppingDistance, 2.f);
    EXPECT_TRUE(knight.get<engine::NavAgent>()->hasDestination());
}

TEST_F(Combat, TheHealthBarShowsOnceHurtAndFollowsTheLives) {
    removeEnemyArmy();
    engine::Object& knight = awake("Knight Sword", {0, 0, 0});
    frames(1);
    engine::Object* health = knight.findChild("Health");
    eng->runFrame(step);
    EXPECT_FALSE(health->activeSelf());
    knight.get<Unit>()->lives = 7.f;
    eng->runFrame(step);
    EXPECT_TRUE(health->activeSelf());
    EXPECT_FLOAT_EQ(health->findChild("Healthbar")->get<engine::Slider>()->value(), 7.f);
    EXPECT_FLOAT_EQ(health->findChild("Healthbar")->get<engine::Slider>()->maxValue(), 10.f);
}
