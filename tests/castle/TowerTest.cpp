// Towers, their range, their bullets and the hit points creeps attack, on small scenes built in
// code: the creep and the bullets move by transform, so every hit below is a trigger contact
// between colliders moved by code.

#include "CastleScene.h"

#include <cmath>

namespace {

// Exercises both sides of a siege: a tower's range picks a target, the turret turns to it and
// bolts or a catcher's attack take its hit points, while creeps wear down castle parts in the same
// steps of ten. Tests either let the tower work by itself or set targets, bullets and positions by
// hand to isolate one link of that chain. Contacts are found while frames run, so a change made by
// hand shows only after some frames. Whatever may be removed during a test is watched through an
// engine::Ref, which turns false when the object is gone; a plain reference must not be used after
// that.
struct TowerTest : CastleScene {};

TEST_F(TowerTest, EachBoltOfTenTakesTenAndTheThirdLeavesTheCreepDead) {
    struct Case { int bolts; int hpLeft; bool dead; };
    for (const Case c : {Case{1, 20, false}, Case{2, 10, false}, Case{3, 0, true}}) {
        SCOPED_TRACE(c.bolts);
        eng->newScene("Bolts");
        game::Tower& t = tower({0, 0, 0}, /*range*/ 1.f);  // the creep stands outside the range
        game::Enemy& e = creep({8, 0, 0}, {}, 0.f);
        frames(1);
        // The creep starts with 30 hit points, so the three cases leave 20, 10 and 0. Each bolt
        // gets a full second to land before the next is fired.
        for (int i = 0; i < c.bolts; ++i) {
            engine::Object& shot = eng->instantiate(templ("Bolt"), {0, 3, 0}, glm::quat(1, 0, 0, 0));
            shot.get<game::TowerBullet>()->target = &bug(e);
            shot.get<game::TowerBullet>()->twr = &t;
            seconds(1.f);
            EXPECT_EQ(count("Bolt"), 0u) << "the bolt vanishes after its hit";
        }
        EXPECT_EQ(hp(e).EnemyHP, c.hpLeft);
        EXPECT_EQ(bug(e).compareTag("Dead"), c.dead);
        EXPECT_EQ(animBool(e, "Death"), c.dead);
        // The last check comes at most 3 s after the first bolt was fired, and its impact appeared
        // later than that, so no impact has expired yet.
        EXPECT_EQ(count("Spark"), size_t(c.bolts)) << "one impact per hit, for 3 s";
        EXPECT_EQ(eng->find("Creep(Clone)/Bug/Spark(Clone)") != nullptr, true) << "the impact rides on the body";
    }
}

TEST_F(TowerTest, AShooterTowerKillsACreepInRangeAndTheCreepIsRemovedFiveSecondsLater) {
    tower({0, 0, 0}, 6.f);
    game::Enemy& e = creep({4, 0, 0}, {}, 0.f);
    // Watches the creep's removal; `e` itself must not be touched once this is false.
    engine::Ref<engine::Object> body = &e.object();
    seconds(1.4f);  // two cycles of 0.5 s and the flight of the second bolt
    EXPECT_EQ(hp(e).EnemyHP, 10);
    seconds(0.5f);
    EXPECT_EQ(hp(e).EnemyHP, 0);
    EXPECT_TRUE(e.isDead());
    EXPECT_EQ(e.Speed, 0.f);
    // The creep is dead by 1.9 s at the latest, so its removal is due by 6.9 s. The two checks, at
    // about 6.7 s and 7.1 s, lie on either side of it.
    seconds(4.8f);
    EXPECT_TRUE(body) << "still lying there just before the 5 s";
    seconds(0.4f);
    EXPECT_FALSE(body);
    EXPECT_EQ(engine::Log::errorCount(), 0) << engine::Log::lines().back().text;
}

TEST_F(TowerTest, CastleHitPointsOfTwentyFallOnTheSecondHitOfTen) {
    // Two ways a creep hits: directly from its attack clip, or with its bullets.
    for (const char* way : {"GetDamage", "Shooting"}) {
        SCOPED_TRACE(way);
        eng->newScene("Hits");
        engine::Object& wall = castlePart("Wall", {3, 1, 0});
        engine::Ref<engine::Object> ref = &wall;
        // The wall's near face is at x = 2, 0.4 m from the creep, so they touch from the start and
        // the creep needs no speed.
        game::Enemy& e = creep({1.6f, 0, 0}, {}, 0.f);
        frames(2);
        ASSERT_EQ(e.EnemyTarget.get(), &wall);
        e.call(way);
        // A direct hit counts at once, but a bullet has to fly first; the same wait serves both
        // ways.
        seconds(0.5f);
        EXPECT_EQ(wall.get<game::TowerHP>()->CastleHp, 10);
        EXPECT_TRUE(ref);
        e.call(way);
        seconds(0.5f);
        // The second hit brings 20 points down to 0 and the wall is removed, so from here on only
        // the Ref may be asked.
        EXPECT_FALSE(ref);
    }
}

TEST_F(TowerTest, TheRangeLocksTheFirstCreepAndTakesOnlyOneThatEntersAfterTheRelease) {
    // The first creep enters, the second follows it in; then the first is released somehow.
    enum class Release { Leaves, Dies, Removed };
    struct Case { Release how; const char* name; };
    for (const Case c : {Case{Release::Leaves, "leaves"}, Case{Release::Dies, "dies"}, Case{Release::Removed, "removed"}}) {
        SCOPED_TRACE(c.name);
        eng->newScene("Lock");
        game::Tower& t = tower({0, 0, 0}, 3.f);
        t.shootDelay = 100.f;  // no shots: only the lock is under test
        // Both creeps start far outside the 3 m range and have no way points; the test puts them
        // in and out of range by setting their positions.
        game::Enemy& first = creep({10, 0, 0});
        game::Enemy& second = creep({12, 0, 0});
        frames(1);
        first.object().transform().setPosition({2, 0, 0});
        frames(2);
        EXPECT_EQ(t.target.get(), &bug(first));
        second.object().transform().setPosition({1, 0, 0});
        frames(2);
        EXPECT_EQ(t.target.get(), &bug(first)) << "the lock holds";

        if (c.how == Release::Leaves) first.object().transform().setPosition({20, 0, 0});
        if (c.how == Release::Dies) hp(first).EnemyHP = 0;
        if (c.how == Release::Removed) eng->destroy(first.object());
        frames(3);
        // Only entering the range takes the lock. The second creep has been inside since before
        // the release, so the tower stays without a target although a creep is in reach.
        EXPECT_EQ(t.target.get(), nullptr) << "a creep already inside is not taken";
        auto* range = eng->find("Tower/Range")->get<game::TowerTrigger>();
        EXPECT_FALSE(range->lockE);

        // The frames between the two moves matter: the exit has to be noticed first, or the return
        // would not count as a new entry.
        second.object().transform().setPosition({20, 0, 0});  // out and in again
        frames(2);
        second.object().transform().setPosition({1, 0, 0});
        frames(2);
        EXPECT_EQ(t.target.get(), &bug(second));
    }
}

TEST_F(TowerTest, ABulletWhoseTargetIsRemovedEndsAtItsLastPlaceWithoutDamage) {
    // A tower bolt at a creep, and a creep's bullet at a castle part.
    for (bool creepBullet : {false, true}) {
        SCOPED_TRACE(creepBullet ? "creep bullet" : "tower bolt");
        eng->newScene("Lost target");
        game::Tower& t = tower({0, 0, 0}, 1.f);
        engine::Object& wall = castlePart("Wall", {12, 1, 0});
        game::Enemy& e = creep({10.4f, 0, 0}, {}, 0.f);
        game::Enemy& shooter = creep({-10, 0, 0}, {}, 0.f);
        frames(1);
        engine::Object& target = creepBullet ? wall : bug(e);
        // Noted while the target still exists; the bullet is expected to end exactly here.
        const glm::vec3 last = target.transform().position();
        engine::Object& shot = eng->instantiate(templ(creepBullet ? "Spit" : "Bolt"), {-6, 3, 0}, glm::quat(1, 0, 0, 0));
        engine::Ref<engine::Object> shotRef = &shot;
        if (creepBullet) {
            shot.get<game::EnemyBullet>()->target = &wall;
            shot.get<game::EnemyBullet>()->twr = &shooter;
        } else {
            shot.get<game::TowerBullet>()->target = &bug(e);
            shot.get<game::TowerBullet>()->twr = &t;
        }
        // The bullet flies towards a living target first, so it has a last place to remember when
        // the target goes.
        frames(10);
        const glm::vec3 midway = shot.transform().position();
        eng->destroy(creepBullet ? wall : e.object());
        frames(1);
        EXPECT_TRUE(shotRef) << "it flies on";
        // Stops at the first impact, or when the bullet is gone, and gives up after 120 frames.
        // The assertion that follows needs the bullet to be still there when its impact appears.
        for (int i = 0; i < 120 && shotRef && count("Spark") == 0; ++i) frames(1);
        ASSERT_TRUE(shotRef);
        EXPECT_LT(glm::distance(shotRef->transform().position(), last), 1e-4f);
        // The bullet was more than a metre away shortly before the loss, so it really flew the
        // rest without a target.
        EXPECT_GT(glm::distance(midway, last), 1.f);
        ASSERT_EQ(count("Spark"), 1u);
        EXPECT_LT(glm::distance(firstClone("Spark")->transform().position(), last), 1e-4f);
        // With no body left to ride on, the impact stands free in the scene, unlike that of a hit,
        // which hangs below the creep's Bug.
        EXPECT_EQ(firstClone("Spark")->parent(), nullptr);
        frames(4);  // 0.05 s later
        EXPECT_FALSE(shotRef);
        EXPECT_EQ(count("Spark"), 1u) << "one impact, not one per frame";
        if (!creepBullet) {
            // The tower that owns the bolt keeps its full 20 points.
            EXPECT_EQ(t.TowerHp->CastleHp, 20);
        }
        // Longer than the 3 s an impact stays.
        seconds(3.1f);
        EXPECT_EQ(count("Spark"), 0u);
    }
}

TEST_F(TowerTest, AFallenTowerLeavesDebrisAtItsTowerbugForThreeSeconds) {
    // Its hit points run out, or its Towerbug is removed some other way.
    for (bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "Towerbug removed" : "hit points out");
        eng->newScene("Fall");
        game::Tower& t = tower({5, 0, -2});
        // The debris is expected to stand with its up direction along this vector, so a value
        // other than straight up shows that it is used.
        t.impactNormal_2 = {0, 0, 1};
        engine::Ref<engine::Object> towerRef = &t.object();
        engine::Object& base = *t.Towerbug;
        // Raising the Towerbug by 1 m sets its place apart from the tower's own: the debris
        // belongs at (5, 1, -2), not at (5, 0, -2).
        base.transform().setLocalPosition({0, 1, 0});
        frames(1);
        if (removed) eng->destroy(base);
        else base.get<game::TowerHP>()->CastleHp = 0;
        frames(2);
        EXPECT_FALSE(towerRef);
        ASSERT_EQ(count("Debris"), 1u);
        engine::Object& debris = *firstClone("Debris");
        EXPECT_LT(glm::distance(debris.transform().position(), glm::vec3(5, 1, -2)), 1e-4f);
        EXPECT_LT(glm::distance(debris.transform().up(), glm::vec3(0, 0, 1)), 1e-4f);
        // The checks lie just before and just after the 3 s.
        seconds(2.9f);
        EXPECT_EQ(count("Debris"), 1u);
        seconds(0.2f);
        EXPECT_EQ(count("Debris"), 0u);
    }
}

TEST_F(TowerTest, TheTurretTurnsAboutTheVerticalOnlyAndGoesHomeWithoutATarget) {
    // The turret sits 3 m up, so the marks lie below it, level with it and far above it; the
    // expected direction is the same for each.
    for (float height : {-6.f, 0.f, 3.f, 40.f}) {
        SCOPED_TRACE(height);
        eng->newScene("Turret");
        game::Tower& t = tower({0, 0, 0}, 1.f);
        // Set before the first frame, so that this is the pose the tower starts with and later
        // returns to.
        t.LookAtObj->transform().setLocalEulerAngles({0, 30, 0});
        engine::Object& mark = eng->createObject("Mark");
        mark.transform().setPosition({-4, height, -4});
        frames(1);
        // The mark has no collider, so the range neither finds nor releases it; the target is set
        // and cleared by hand.
        t.target = &mark;
        seconds(2.f);
        const engine::Transform& turret = t.LookAtObj->transform();
        EXPECT_LT(glm::distance(turret.up(), glm::vec3(0, 1, 0)), 1e-4f);
        EXPECT_LT(glm::distance(turret.forward(), glm::normalize(glm::vec3(-1, 0, -1))), 1e-3f);
        t.target = nullptr;
        seconds(12.f);
        // A yaw of 30 degrees gives a forward of (sin 30, 0, cos 30), about (0.5, 0, 0.87).
        EXPECT_LT(glm::distance(turret.forward(), glm::vec3(std::sin(glm::radians(30.f)), 0, std::cos(glm::radians(30.f)))), 1e-3f);
    }
}

TEST_F(TowerTest, ACatcherAttacksByAnimationAndLetsGoOfADeadCreep) {
    game::Tower& t = tower({0, 0, 0}, 3.f, /*catcher*/ true);
    game::Enemy& e = creep({1.5f, 0, 0}, {}, 0.f);
    auto* anim = t.object().get<engine::Animator>();
    // Just over the tower's shootDelay of 0.5 s, so the first attack has begun. No bolt may
    // appear, though the tower has a bullet template.
    seconds(0.6f);
    EXPECT_TRUE(anim->getBool("Attack"));
    EXPECT_FALSE(anim->getBool("T_pose"));
    EXPECT_EQ(count("Bolt"), 0u);
    // Three calls of 10 points each use up the creep's 30.
    for (int i = 0; i < 3; ++i) t.call("GetDamage");  // the attack clip's events
    EXPECT_EQ(hp(e).EnemyHP, 0);
    // The release is not part of the hit itself; the frames let the tower notice the death, drop
    // its target and go back to its rest pose.
    frames(2);
    EXPECT_EQ(t.target.get(), nullptr);
    EXPECT_FALSE(anim->getBool("Attack"));
    EXPECT_TRUE(anim->getBool("T_pose"));
    t.call("GetDamage");  // a late event without a target hits nothing
    EXPECT_EQ(hp(e).EnemyHP, 0);
}

}  // namespace
