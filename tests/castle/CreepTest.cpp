// Creeps on their way points, at a castle and in waves, on small scenes built in code.

#include "CastleScene.h"

namespace {

// Follows creeps from spawning to death by reading their public state after a set stretch of game
// time. A creep heads for one way point after another; contact with a castle part sets its target
// and its speed to 0, and the loss of that part gives back the start speed. Most expected numbers
// follow from speed times time and from box faces, so moving an object or changing a speed means
// working them out again. Tests with several cases open a new scene for each, so nothing is left
// over from the case before.
struct CreepTest : CastleScene {};

TEST_F(CreepTest, AWayPointIsPassedWithinHalfAMetreAndSpeedZeroNeverMoves) {
    // At 0.6 m the first way point is not yet passed, at 0.45 m it is, even standing still. From
    // -3 at 2 m/s the creep gets to -1, still 1 m away. From -1.4 it comes within half a metre at
    // -0.5, turns to the next point and ends at 0.6.
    struct Case { float start; float speed; int index; float x; };
    // Way points at x = 0 and x = 10; the creep starts at (start, 0, 0) and is given 1 s.
    for (const Case c : {Case{0.6f, 0.f, 0, 0.6f}, Case{0.45f, 0.f, 1, 0.45f}, Case{-3.f, 2.f, 0, -1.f},
                         Case{-1.4f, 2.f, 1, 0.6f}}) {
        SCOPED_TRACE(::testing::Message() << "start " << c.start << " speed " << c.speed);
        eng->newScene("Path");
        game::Enemy& e = creep({c.start, 0, 0}, {{0, 0, 0}, {10, 0, 0}}, c.speed);
        seconds(1.f);
        EXPECT_EQ(e.waypointIndex(), c.index);
        EXPECT_NEAR(e.transform().position().x, c.x, 0.05f);
    }
}

TEST_F(CreepTest, ACreepWalksItsPathFacingAheadAndCheersAtTheEnd) {
    game::Enemy& e = creep({0, 0, 0}, {{0, 0, 4}, {4, 0, 4}}, 2.f);
    seconds(1.f);
    EXPECT_LT(glm::distance(e.transform().forward(), glm::vec3(0, 0, 1)), 1e-3f);
    seconds(2.f);
    // The creep leaves the first way point up to half a metre early, near z = 3.5, so its second
    // leg is slightly slanted. The expected direction is therefore taken from where it stands now,
    // not from the line between the points.
    const glm::vec3 ahead = glm::normalize(glm::vec3(4, 0, 4) - e.transform().position());
    EXPECT_LT(glm::distance(e.transform().forward(), ahead), 1e-3f);
    EXPECT_FALSE(animBool(e, "Victory"));
    seconds(2.f);
    // An index equal to the number of way points means the path is finished.
    EXPECT_EQ(e.waypointIndex(), 2);
    EXPECT_TRUE(animBool(e, "Victory"));
    EXPECT_LT(glm::distance(e.transform().position(), glm::vec3(4, 0, 4)), 0.5f);
}

TEST_F(CreepTest, ACreepAtACastleStopsUntilItFallsThenWalksOnToItsWayPoint) {
    // The castle falls by its hit points (marked "Castle_Destroyed", seen or not, depending on
    // the order of the frame ticks) or is simply removed.
    enum class Fall { HitPoints, Removed };
    for (Fall fall : {Fall::HitPoints, Fall::Removed}) {
        SCOPED_TRACE(fall == Fall::HitPoints ? "hit points" : "removed");
        eng->newScene("Siege");
        engine::Object& wall = castlePart("Gate", {6, 1, 0});
        game::Enemy& e = creep({0, 0, 0}, {{2, 0, 0}, {12, 0, 0}}, 2.f);
        seconds(3.f);
        EXPECT_EQ(e.Speed, 0.f);
        EXPECT_EQ(e.EnemyTarget.get(), &wall);
        EXPECT_EQ(e.target.get(), &wall);
        EXPECT_TRUE(animBool(e, "Attack"));
        EXPECT_FALSE(animBool(e, "RUN"));
        const float stoppedAt = e.transform().position().x;
        // The gate is 2 m wide around x = 6, so its near face is at x = 5 and the creep halts
        // about half a metre before it. By then it has passed the way point at x = 2, hence index
        // 1.
        EXPECT_NEAR(stoppedAt, 4.5f, 0.1f);
        EXPECT_EQ(e.waypointIndex(), 1);
        seconds(2.f);
        EXPECT_EQ(e.transform().position().x, stoppedAt) << "it stands while attacking";

        if (fall == Fall::HitPoints) wall.get<game::TowerHP>()->CastleHp = 0;
        else eng->destroy(wall);
        // Two frames cover either order in which the creep and the castle part are ticked.
        frames(2);
        EXPECT_EQ(e.EnemyTarget.get(), nullptr);
        EXPECT_EQ(e.Speed, 2.f) << "its start speed";
        EXPECT_FALSE(animBool(e, "Attack"));
        EXPECT_TRUE(animBool(e, "RUN"));
        seconds(1.f);
        EXPECT_NEAR(e.transform().position().x, stoppedAt + 2.f, 0.1f);
        EXPECT_EQ(e.waypointIndex(), 1) << "still heading for the way point it had";
        // From about 6.5 the creep needs 5 m more to come within half a metre of x = 12, which
        // takes 2.5 s at 2 m/s.
        seconds(5.f);
        EXPECT_EQ(e.waypointIndex(), 2);
    }
}

TEST_F(CreepTest, OnlyCastleContactsCountAndTheLatestBecomesTheTarget) {
    engine::Object& rock = eng->createObject("Rock");
    rock.transform().setPosition({3, 1, 0});
    rock.add<engine::BoxCollider>().setSize({1, 2, 6});
    engine::Object& gate = castlePart("Gate", {6, 1, 0});
    game::Enemy& e = creep({0, 0, 0}, {{12, 0, 0}}, 2.f);
    seconds(2.f);
    EXPECT_GT(e.transform().position().x, 3.f) << "walked through a contact of another tag";
    seconds(1.f);
    ASSERT_EQ(e.EnemyTarget.get(), &gate);
    // The keep's box reaches from z = 0.2 to 2.2, close enough to touch the standing creep, so the
    // new contact comes without any movement.
    engine::Object& keep = castlePart("Keep", {4.5f, 1, 1.2f});  // built beside the creep
    frames(2);
    EXPECT_EQ(e.EnemyTarget.get(), &keep);
    EXPECT_EQ(e.target.get(), &keep);
    EXPECT_EQ(e.Speed, 0.f);
    const glm::vec3 at = e.transform().position();
    EXPECT_LT(glm::distance(e.transform().forward(), glm::normalize(glm::vec3(4.5f - at.x, 0, 1.2f - at.z))), 1e-3f)
        << "it turns to the keep about the vertical only";
    // Only the latest target loses 10 points; the gate, though still in contact, keeps its 20.
    e.call("GetDamage");
    EXPECT_EQ(keep.get<game::TowerHP>()->CastleHp, 10);
    EXPECT_EQ(gate.get<game::TowerHP>()->CastleHp, 20);
}

TEST_F(CreepTest, ADeadCreepStaysDownWhenItsCastleFalls) {
    engine::Object& gate = castlePart("Gate", {6, 1, 0});
    // The start is 0.4 m from the gate's near face, so contact is there at once and the creep has
    // not walked when it dies.
    game::Enemy& e = creep({4.6f, 0, 0}, {{12, 0, 0}}, 2.f);
    frames(2);
    ASSERT_EQ(e.EnemyTarget.get(), &gate);
    hp(e).EnemyHP = 0;
    frames(2);
    // For a living creep the fall of its castle restores the start speed; for a dead one the speed
    // must stay 0.
    gate.get<game::TowerHP>()->CastleHp = 0;
    seconds(1.f);
    EXPECT_EQ(e.Speed, 0.f);
    EXPECT_NEAR(e.transform().position().x, 4.6f, 1e-4f);
    EXPECT_TRUE(animBool(e, "Death"));
    e.call("Shooting");  // a late clip event with no castle left fires nothing
    EXPECT_EQ(count("Spit"), 0u);
}

TEST_F(CreepTest, AWaveSpawnsExactlyItsSizeAlongOnePath) {
    struct Case { int size; float interval; };
    // Size 0 must spawn nothing at all, and the 0.01 s interval checks that very quick repeats do
    // not overshoot the size.
    for (const Case c : {Case{0, 0.5f}, Case{1, 0.5f}, Case{3, 0.5f}, Case{3, 0.01f}}) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " interval " << c.interval);
        eng->newScene("Wave");
        engine::Object& gate = eng->createObject("Spawn");
        gate.transform().setPosition({-5, 0, 3});
        auto& wave = eng->createObject("Wave").add<game::WaveSpawn>();
        wave.WaveSize = c.size;
        wave.EnemyTemplate = &templ("Creep");
        wave.EnemyInterval = c.interval;
        wave.spawnPoint = &gate;
        wave.startTime = 1.f;
        wave.WayPoints = path({{-5, 0, 30}});
        seconds(0.9f);
        EXPECT_EQ(count("Creep"), 0u) << "nothing before the start time";
        // With three creeps half a second apart the wave is done well before this ends; the spare
        // time would show any extra creep.
        seconds(5.f);
        EXPECT_EQ(count("Creep"), size_t(c.size));
        EXPECT_EQ(wave.spawned(), c.size);
        EXPECT_FALSE(wave.isInvoking("SpawnEnemy"));
        for (game::Enemy* e : eng->findObjectsOfType<game::Enemy>()) {
            ASSERT_EQ(e->waypoints.size(), 1u);
            EXPECT_EQ(e->waypoints[0].get(), wave.WayPoints[0].get());
            // Spawn point and way point share x = -5, so a creep on its path moves along z only.
            EXPECT_NEAR(e->transform().position().x, -5.f, 1e-4f);
            EXPECT_GT(e->transform().position().z, 3.f) << "walking";
        }
    }
}

}  // namespace
