// Navigation agents: walking to a destination, stopping, switching off and on, crowds.

#include <vector>

#include "NavScene.h"
#include "engine/core/Behaviour.h"

using engine::NavAgent;
using engine::Navigation;

namespace {

// These tests put agents on flat ground in a headless engine, give them destinations, run frames
// and then read back positions, velocities and logged errors. Unless a test builds the mesh
// itself, its first frame builds it from the ground, so agents made before that frame join the
// mesh only then. Two small behaviours sit on agents' objects: one repeats a destination every
// physics tick, the other samples the position at two points of a frame. Resting agents are
// compared with exact equality, while walking ones get tolerances.
struct NavAgentTest : NavScene {};

/// Gives its agent a destination every physics tick, as a unit chasing a target does.
struct Chaser : engine::Behaviour {
    engine::Ref<engine::Object> target;
    glm::vec3 fixed{0.f};
    void onPhysicsTick() override {
        // The target's position is read afresh on each tick, so a moving target is followed; with
        // no target set, the fixed point is sent again and again.
        object().get<NavAgent>()->setDestination(target ? target->transform().position() : fixed);
    }
};

/// Remembers where its object stood at the frame tick and at the late frame tick.
struct FrameWatch : engine::Behaviour {
    glm::vec3 atFrame{0.f}, atLateFrame{0.f};
    void onFrame() override { atFrame = transform().position(); }
    void onLateFrame() override { atLateFrame = transform().position(); }
};

}  // namespace

TEST_F(NavAgentTest, ReachesADestinationTwentyMetresAwayAndStopsWithinItsStoppingDistance) {
    ground();
    for (float stopping : {0.f, 1.5f, 4.f}) {
        NavAgent& a = agent({-10, 0, 3});
        a.stoppingDistance = stopping;
        const glm::vec3 goal{10, 0, 3};
        a.setDestination(goal);
        ASSERT_TRUE(runUntil([&] { return a.arrived(); }, 15.f)) << "stopping " << stopping;
        const glm::vec3 stood = a.transform().position();
        // Together the two bounds form a band: for a stopping distance of 4 the agent must stand
        // between 3.5 and 4.1 m from the goal. For 0 the lower bound is negative and always holds.
        EXPECT_LE(glm::distance(stood, goal), stopping + 0.1f) << "stopping " << stopping;
        EXPECT_GT(glm::distance(stood, goal), stopping - 0.5f) << "it stopped, not walked on";
        EXPECT_NEAR(stood.y, 0.f, 0.3f);
        EXPECT_GT(a.transform().forward().x, 0.9f) << "faces the way it walked";
        EXPECT_EQ(a.remainingDistance(), 0.f);
        e().runSeconds(2.f);
        EXPECT_EQ(a.transform().position(), stood);
        // Each pass uses the same start and goal, so the agent goes before the next one is made;
        // otherwise it would stand in the next one's way.
        e().destroyNow(a.object());
    }
}

TEST_F(NavAgentTest, RemainingDistanceShrinksOnTheWay) {
    ground();
    NavAgent& a = agent({-10, 0, 0});
    a.setDestination({10, 0, 0});
    e().runSeconds(0.5f);
    const float early = a.remainingDistance();
    EXPECT_GT(early, 15.f);
    // The straight way is 20 m; the extra half metre allows for the path's own measuring error.
    EXPECT_LE(early, 20.5f);
    e().runSeconds(2.f);
    EXPECT_LT(a.remainingDistance(), early - 5.f);
    // The way runs straight along x, so what remains must equal the gap in x to the goal.
    EXPECT_NEAR(a.remainingDistance(), 10.f - a.transform().position().x, 0.5f);
    EXPECT_GT(glm::length(a.velocity()), 1.f);
}

TEST_F(NavAgentTest, StoppedAgentDoesNotMoveEvenWhenOthersPassThroughItsPlace) {
    ground();
    NavAgent& a = agent({-10, 0, 0}, "Holder");
    a.setDestination({10, 0, 0});
    e().runSeconds(1.f);
    a.isStopped = true;
    // The place is noted only after a frame with the flag set, so the exact comparison below does
    // not depend on when the flag takes effect.
    e().runFrame();
    const glm::vec3 stood = a.transform().position();
    NavAgent& other = agent(stood + glm::vec3(6, 0, 0.2f), "Passer");  // walks right through it
    other.setDestination(stood - glm::vec3(6, 0, 0));
    e().runSeconds(4.f);
    EXPECT_EQ(a.transform().position(), stood);
    EXPECT_EQ(glm::length(a.velocity()), 0.f);
    // The passer began 6 m on the far side, so being 3 m beyond the holder means it covered over 9
    // of its 12 m and was not held up.
    EXPECT_LT(other.transform().position().x, stood.x - 3.f);

    a.isStopped = false;  // goes on to the destination it kept
    ASSERT_TRUE(runUntil([&] { return a.arrived(); }, 10.f));
    EXPECT_LT(flatDistance(a.transform().position(), {10, 0, 0}), 0.2f);
}

TEST_F(NavAgentTest, SwitchedOffAndOnAgainItCarriesOnFromWhereItStood) {
    ground();
    NavAgent& a = agent({-10, 0, 0});
    a.setDestination({10, 0, 0});
    e().runSeconds(1.5f);
    a.setEnabled(false);
    const glm::vec3 stood = a.transform().position();
    e().runSeconds(1.f);
    EXPECT_EQ(a.transform().position(), stood);
    EXPECT_FALSE(a.isOnNavMesh());

    a.setEnabled(true);
    // No frame has run since the agent was switched on, so joining the mesh has to happen within
    // that call.
    EXPECT_TRUE(a.isOnNavMesh());
    EXPECT_LT(glm::distance(a.transform().position(), stood), 0.05f);
    e().runFrame();
    // One frame allows a single small step, but not a jump to where the agent would have been had
    // it walked on while off.
    EXPECT_LT(glm::distance(a.transform().position(), stood), 0.2f);
    ASSERT_TRUE(runUntil([&] { return a.arrived(); }, 10.f));
    EXPECT_LT(flatDistance(a.transform().position(), {10, 0, 0}), 0.2f);
}

TEST_F(NavAgentTest, SwitchingOnPutsTheAgentOnTheNearestPointOfTheMesh) {
    ground(20.f);
    // Built before the agents exist, so each is placed on the mesh as it is added, and the checks
    // below need no frame.
    ASSERT_TRUE(Navigation::build());
    NavAgent& a = agent({0, 5, 0});
    EXPECT_NEAR(a.transform().position().y, 0.f, 0.3f);  // dropped onto the ground at once
    NavAgent& b = agent({14, 0, 0});  // beside the ground: onto its edge
    // Ground of 20 m ends at x = 10 and the mesh stops an agent radius short of that, so an agent
    // made at 14 is moved back about 4 m.
    EXPECT_NEAR(b.transform().position().x, 10.f - Navigation::settings().agentRadius, 0.5f);
    EXPECT_TRUE(b.isOnNavMesh());
}

TEST_F(NavAgentTest, MovedByCodeTheAgentGoesOnFromTheNewPlace) {
    ground();
    NavAgent& a = agent({-10, 0, 0});
    a.setDestination({10, 0, 0});
    e().runSeconds(1.f);
    a.transform().setPosition({0, 0, 15});
    e().runFrame();
    // Had the move been overruled by the place the crowd remembered, z would be back near 0.
    EXPECT_NEAR(a.transform().position().z, 15.f, 0.3f);
    ASSERT_TRUE(runUntil([&] { return a.arrived(); }, 15.f));
    EXPECT_LT(flatDistance(a.transform().position(), {10, 0, 0}), 0.2f);
}

TEST_F(NavAgentTest, ManyAgentsAroundOneStandingTargetAllComeWithinReach) {
    ground();
    const glm::vec3 target{0, 0, 0};
    std::vector<NavAgent*> crowd;
    for (int i = 0; i < 40; ++i) {
        // 40 steps of 0.157 radians make 6.28, one full turn, so the agents start evenly spread on
        // a circle of 14 m radius.
        const float angle = float(i) * 0.157f;
        NavAgent& a = agent({14.f * std::cos(angle), 0, 14.f * std::sin(angle)});
        a.radius = 0.5f;
        a.stoppingDistance = 1.5f;
        crowd.push_back(&a);
    }
    // The destination is sent again before every check, and success is measured by distance, not
    // by arrived(). Forty discs of radius 0.5 m cover 10π m², but a circle of 1.55 + 0.5 m holds
    // only about 4.2π m², so the agents must be able to overlap for all to come within reach.
    ASSERT_TRUE(runUntil([&] {
        for (NavAgent* a : crowd) a->setDestination(target);
        for (NavAgent* a : crowd)
            if (glm::distance(a->transform().position(), target) > a->stoppingDistance + 0.05f) return false;
        return true;
    }, 30.f));
}

TEST_F(NavAgentTest, CrowdGrowsToHoldEveryAgent) {
    // Set before the first frame, so that 25 agents outnumber the starting size of 4 and force the
    // crowd to grow.
    Navigation::settings().initialCrowdSize = 4;
    ground();
    std::vector<NavAgent*> all;
    for (int i = 0; i < 25; ++i) {
        // Lanes lie 1.5 m apart from x = -20 to 16, and each agent walks 40 m straight along its
        // own.
        NavAgent& a = agent({-20.f + 1.5f * float(i), 0, -20});
        a.setDestination({-20.f + 1.5f * float(i), 0, 20});
        all.push_back(&a);
    }
    e().runFrame();
    EXPECT_GE(Navigation::crowdCapacity(), 25);
    for (NavAgent* a : all) EXPECT_TRUE(a->isOnNavMesh());
    ASSERT_TRUE(runUntil([&] {
        for (NavAgent* a : all)
            if (!a->arrived()) return false;
        return true;
    }, 30.f));
}

TEST_F(NavAgentTest, SameOrNearbyDestinationEveryTickPlansNoNewPath) {
    ground();
    NavAgent& still = agent({-10, 0, -5});
    still.object().add<Chaser>().fixed = {10, 0, -5};
    engine::Object& quarry = e().createObject("Quarry");
    quarry.transform().setPosition({10, 0, 5});
    NavAgent& hunter = agent({-10, 0, 5});
    hunter.stoppingDistance = 1.f;
    hunter.object().add<Chaser>().target = &quarry;
    for (int i = 0; i < 480; ++i) {  // the quarry drifts 0.5 m/s along z
        quarry.transform().translate({0, 0, 0.5f * e().fixedFrameTime()}, engine::Space::World);
        e().runFrame();
    }
    EXPECT_TRUE(still.arrived());
    EXPECT_LE(glm::distance(hunter.transform().position(), quarry.transform().position()), 1.2f);
    // Both agents call setDestination on every tick, so a plan per call would give hundreds. One
    // plan each leaves two for following the quarry.
    EXPECT_LE(Navigation::pathPlans(), 4u) << "one plan each, and few re-plans for the drifting quarry";
}

TEST_F(NavAgentTest, AgentsMoveBetweenTheFrameTickAndTheLateFrameTick) {
    ground();
    NavAgent& a = agent({0, 0, 0});
    auto& watch = a.object().add<FrameWatch>();
    a.setDestination({10, 0, 0});
    e().runFrames(10);
    // The frame tick sees the place before this frame's move and the late tick the place after it;
    // equality with the final position shows that nothing moves the agent later in the frame.
    EXPECT_GT(watch.atLateFrame.x, watch.atFrame.x);
    EXPECT_EQ(watch.atLateFrame, a.transform().position());

    e().time().setTimeScale(0.f);  // the battle stands still
    const glm::vec3 stood = a.transform().position();
    e().runFrames(30);
    EXPECT_EQ(a.transform().position(), stood);
}

TEST_F(NavAgentTest, BadDestinationsAndValuesAreReportedAndTheAgentStays) {
    ground(20.f);
    NavAgent& a = agent({0, 0, 0});
    // The first frame builds the mesh and settles the agent on it, so the place noted next is its
    // resting place.
    e().runFrame();
    const glm::vec3 stood = a.transform().position();

    EXPECT_FALSE(a.setDestination({std::nanf(""), 0, 0}));
    EXPECT_TRUE(engine::Log::contains("not a number", engine::LogLevel::Error));

    // This call succeeds, unlike the one with a NaN: whether the point lies on the mesh is found
    // out later, while frames run, and is reported once, not every frame.
    EXPECT_TRUE(a.setDestination({500, 0, 500}));  // far off the mesh
    e().runSeconds(1.f);
    EXPECT_TRUE(engine::Log::contains("is not on the navigation mesh", engine::LogLevel::Error));
    EXPECT_EQ(engine::Log::count("is not on the navigation mesh", engine::LogLevel::Error), 1);
    EXPECT_EQ(a.transform().position(), stood);

    a.radius = -1.f;
    a.speed = -3.f;
    a.setDestination({5, 0, 0});
    e().runSeconds(1.f);
    EXPECT_TRUE(engine::Log::contains("must be >= 0", engine::LogLevel::Error));
    const glm::vec3 p = a.transform().position();
    // NaN never equals itself, so this fails if the negative radius or speed turned the position
    // into NaN.
    EXPECT_TRUE(p == p);
    EXPECT_EQ(p, stood) << "a negative speed is used as 0";
}

TEST_F(NavAgentTest, WithoutANavMeshAgentsStayWhereTheyAre) {
    NavAgent& a = agent({3, 0, 4});
    a.setDestination({10, 0, 0});
    e().runSeconds(1.f);
    EXPECT_EQ(a.transform().position(), glm::vec3(3, 0, 4));
    EXPECT_EQ(engine::Log::count("has no navigation mesh", engine::LogLevel::Error), 1);
    EXPECT_FALSE(a.isOnNavMesh());
}

TEST_F(NavAgentTest, AtAHighFrameRateTheCrowdStepsAtItsOwnRateAndAgentsWalkAsFar) {
    ground();
    struct Walk { float frameTime; int moves = 0; float distance = 0.f; };
    Walk walks[] = {{1.f / 60.f}, {1.f / 144.f}};
    for (Walk& w : walks) {
        NavAgent& a = agent({-10, 0, 0});
        a.setDestination({10, 0, 0});
        const glm::vec3 from = a.transform().position();
        glm::vec3 last = from;
        // Runs one second: 60 or 144 frames. Adding 0.5 keeps the conversion to int from losing a
        // frame to rounding.
        for (int f = 0; f < int(1.f / w.frameTime + 0.5f); ++f) {
            e().runFrame(w.frameTime);
            // Counts the frames in which the position changed, which stands for the number of
            // crowd steps. At 144 frames a second more than half of the frames must leave the
            // agent where it was.
            if (a.transform().position() != last) ++w.moves;
            last = a.transform().position();
        }
        w.distance = glm::distance(from, last);
        e().destroyNow(a.object());
    }
    EXPECT_GE(walks[0].moves, 55) << "at 60 frames a second the crowd steps every frame";
    EXPECT_LE(walks[1].moves, 61) << "at 144 frames a second it still steps about 60 times a second";
    EXPECT_GE(walks[1].moves, 50);
    EXPECT_NEAR(walks[1].distance, walks[0].distance, 0.25f) << "and the agent walks as far in a second";
}
