// The nav mesh: built at scene load from walkable ground with obstacles cut out.

#include "NavScene.h"
#include "engine/physics/RigidBody.h"

using engine::NavAgent;
using engine::Navigation;

namespace {

// These tests check which ground becomes part of the navigation mesh and when the mesh is made: on
// loading a scene, on a direct call to build, or at the first update of a scene made in code. The
// results are read by sampling points, by walking an agent, and from the log. An absent walkable
// surface and one without triangles both yield no mesh, but only the second counts as an error.
struct NavMeshTest : NavScene {};

struct SceneLoadTest : NavScene {
    // Loads from the tests' own content folder; the base destructor sets the usual one again for
    // later tests.
    SceneLoadTest() : NavScene(SKIRMISH_TEST_DIR "/content") {}
};

}  // namespace

TEST_F(SceneLoadTest, MeshIsBuiltWhenTheSceneLoadsAndTheBuildTimeIsLogged) {
    ASSERT_TRUE(e().loadSceneNow("NavField"));
    EXPECT_TRUE(Navigation::hasMesh());
    EXPECT_GT(Navigation::polygonCount(), 0);
    EXPECT_TRUE(engine::Log::contains("navigation mesh of scene \"NavField\" built: "));
    engine::Object* scout = e().find("Scout");
    ASSERT_TRUE(scout);
    NavAgent& a = *scout->get<NavAgent>();
    EXPECT_TRUE(a.isOnNavMesh());
    EXPECT_NEAR(scout->transform().position().y, 0.f, 0.3f);

    // Round the wall (x −1 … 1, z −15 … 15) to the far side.
    a.setDestination({8, 0, 0});
    float nearestToWall = 100.f;
    ASSERT_TRUE(runUntil([&] {
        const glm::vec3 p = scout->transform().position();
        // Only places alongside the wall count, since |x| may rightly fall to 0 while the agent
        // rounds an end.
        if (std::abs(p.z) < 15.f) nearestToWall = std::min(nearestToWall, std::abs(p.x));
        return a.arrived();
    }, 40.f));
    // The wall's face is at 1 m and the agent's centre keeps its radius from it, less 0.2 m of
    // tolerance.
    EXPECT_GE(nearestToWall, 1.f + Navigation::settings().agentRadius - 0.2f);
    EXPECT_LT(flatDistance(scout->transform().position(), {8, 0, 0}), 0.6f);
}

TEST_F(NavMeshTest, ObstaclesAreCutOutWithClearanceAndMovingBodiesAreLeftOut) {
    ground();
    obstacle({0, 1, 0}, {4, 2, 4});
    obstacle({10, 0.1f, 0}, {3, 0.2f, 3});  // lower than a step: still cut out
    // Same size and obstacle marking as the first rock, but with a rigid body, so the ground
    // beneath it must stay walkable.
    engine::Object& crate = e().createObject("Crate");
    crate.transform().setPosition({-10, 1, 0});
    crate.add<engine::BoxCollider>().setSize({4, 2, 4});
    crate.add<engine::RigidBody>();
    crate.add<engine::NavSurface>().kind = engine::NavSurface::Kind::Obstacle;
    ASSERT_TRUE(Navigation::build());

    struct Case { glm::vec3 at; bool onMesh; };
    // The rock's face is at z = 2: a point at 2.2 is only 0.2 m away and is cut, one at 3 is
    // clear. The ground ends at 30, so 29.9 is too near the edge.
    const Case cases[] = {
        {{0, 0, 0}, false},       {{0, 0, 2.2f}, false},  // inside, and within the clearance
        {{0, 0, 3.f}, true},      {{10, 0, 0}, false},    {{-10, 0, 0}, true},
        {{20, 0, 20}, true},      {{29.9f, 0, 0}, false}, // the edge keeps its clearance too
    };
    for (const Case& c : cases) {
        glm::vec3 found;
        // The small reach of 0.05 m makes a hit mean mesh at the point itself, not somewhere
        // nearby.
        const bool hit = Navigation::samplePosition(c.at, 0.05f, found);
        EXPECT_EQ(hit, c.onMesh) << c.at.x << ", " << c.at.z;
    }
}

TEST_F(NavMeshTest, NoWalkableSurfaceBuildsNoMeshWithoutAnError) {
    obstacle({0, 1, 0}, {4, 2, 4});
    EXPECT_FALSE(Navigation::build());
    EXPECT_FALSE(Navigation::hasMesh());
    EXPECT_EQ(engine::Log::errorCount(), 0) << "a title screen has no ground to walk on";
    EXPECT_TRUE(engine::Log::contains("no walkable ground"));
}

TEST_F(NavMeshTest, AWalkableSurfaceWithoutTrianglesIsAnError) {
    engine::Object& g = e().createObject("Ground without a collider");
    g.add<engine::NavSurface>();
    EXPECT_FALSE(Navigation::build());
    EXPECT_TRUE(engine::Log::contains("no walkable triangles", engine::LogLevel::Error));
}

TEST_F(NavMeshTest, SceneBuiltInCodeGetsItsMeshAtTheFirstUpdate) {
    ground();
    NavAgent& a = agent({-5, 0, 0});
    EXPECT_FALSE(a.isOnNavMesh());
    // Given before any mesh exists; the agent must wait for the first update without logging an
    // error.
    a.setDestination({5, 0, 0});
    e().runFrame();
    EXPECT_TRUE(Navigation::hasMesh());
    EXPECT_TRUE(a.isOnNavMesh());
    EXPECT_EQ(engine::Log::errorCount(), 0);
}
