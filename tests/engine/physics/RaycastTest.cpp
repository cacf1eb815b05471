// Ray casts: what the default ray cast hits, where, and what it leaves out.

#include <cmath>

#include "PhysicsScene.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"

using engine::Physics;
using engine::RaycastHit;

namespace {
// Adds nothing to the base scene and only gives these tests their own suite name. The tests cast
// right after building or moving objects, without running a frame first, so they also check that
// queries see the current state of the scene.
struct RaycastTest : PhysicsScene {};
}  // namespace

// The ground is raised to 1.5 so that a hit at height 0 could not pass by accident; the distance
// is then 100 - 1.5 = 98.5.
TEST_F(RaycastTest, StraightDownFromHeightHundredFindsTheGroundPoint) {
    ground(1.5f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({{12.f, 100.f, -7.f}, {0, -1, 0}}, hit));
    EXPECT_NEAR(hit.point.x, 12.f, 1e-4f);
    EXPECT_NEAR(hit.point.y, 1.5f, 1e-3f);
    EXPECT_NEAR(hit.point.z, -7.f, 1e-4f);
    EXPECT_NEAR(hit.distance, 98.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.f, 1e-4f);
    ASSERT_TRUE(hit.collider);
    EXPECT_TRUE(hit.object()->compareTag("Battle ground"));
}

// The ground reaches 100 m from the origin on x and z, so x = 150 is beside it. The short ray ends
// at 100 - 99 = 1 m above it.
TEST_F(RaycastTest, RaysThatMissGiveNoHit) {
    ground();
    struct Case { const char* what; glm::vec3 origin, direction; float length; };
    const Case cases[] = {
        {"pointing up", {0, 100, 0}, {0, 1, 0}, Physics::unlimited},
        {"beside the ground", {150, 100, 0}, {0, -1, 0}, Physics::unlimited},
        {"too short", {0, 100, 0}, {0, -1, 0}, 99.f},
        {"parallel above it", {-50, 1, 0}, {1, 0, 0}, Physics::unlimited},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        EXPECT_FALSE(Physics::raycast({c.origin, c.direction}, hit, c.length)) << c.what;
        // A caller may test the collider instead of the return value, so a miss must leave it
        // empty.
        EXPECT_FALSE(hit.collider) << c.what;
    }
    // A miss is an ordinary answer and logs nothing, unlike the malformed rays tested further
    // down.
    EXPECT_EQ(engine::Log::errorCount(), 0);
}

// The crate is 2 m wide and centred at height 1, so its top is at 2 and its near side at x = -1.
// The ground lies under it on the same ray and must lose.
TEST_F(RaycastTest, TheFirstHitAlongTheRayWinsAndCarriesItsCollider) {
    ground();
    engine::Object& crate = box("Crate", {0, 1, 0}, {2, 2, 2});
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({{0, 100, 0}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.object(), &crate);
    EXPECT_NEAR(hit.point.y, 2.f, 1e-3f);
    // Sideways into the crate: the normal faces the ray.
    ASSERT_TRUE(Physics::raycast({{-10, 1, 0}, {1, 0, 0}}, hit));
    EXPECT_NEAR(hit.point.x, -1.f, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.f, 1e-3f);
}

// Stacks three boxes over the ground, each left out for a different reason: a trigger from 4 to 6
// m, a box on an ignored layer from 9 to 11 m and a disabled collider from 19 to 21 m. Later casts
// lift one reason at a time.
TEST_F(RaycastTest, DefaultRaySkipsTriggersIgnoredLayersAndSwitchedOffColliders) {
    ground();
    engine::Object& zone = box("Zone", {0, 5, 0}, {4, 2, 4}, /*trigger*/ true);
    engine::Object& marker = box("Marker", {0, 10, 0}, {4, 2, 4});
    marker.setLayer(2);
    engine::Object& roof = box("Roof", {0, 20, 0}, {4, 2, 4});
    roof.get<engine::BoxCollider>()->setEnabled(false);

    RaycastHit hit;
    // This ray crosses all three boxes, so reaching the ground shows that each one was skipped.
    ASSERT_TRUE(Physics::raycast({{0, 100, 0}, {0, -1, 0}}, hit));
    EXPECT_TRUE(hit.object()->compareTag("Battle ground"));

    // Asked for, the trigger and the ignored layer are hit.
    ASSERT_TRUE(Physics::raycast({{0, 15, 0}, {0, -1, 0}}, hit, Physics::unlimited, Physics::allLayers, true));
    EXPECT_EQ(hit.object(), &marker);
    // Starts at 8 m, under the marker's lower face at 9, so that the zone is the first thing
    // below.
    ASSERT_TRUE(Physics::raycast({{0, 8, 0}, {0, -1, 0}}, hit, Physics::unlimited, Physics::allLayers, true));
    EXPECT_EQ(hit.object(), &zone);

    // Switched on again, the roof is hit at once.
    roof.get<engine::BoxCollider>()->setEnabled(true);
    ASSERT_TRUE(Physics::raycast({{0, 100, 0}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.object(), &roof);
    // Content may change which layers are ignored.
    Physics::setRaycastIgnoredLayers(1u << 0);
    // The call replaces the whole mask instead of adding to it. Layer 2 is no longer ignored,
    // while the roof, which was never given a layer and sits on layer 0, now is. The ray therefore
    // passes the roof at 21 m and stops at the marker.
    ASSERT_TRUE(Physics::raycast({{0, 100, 0}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.object(), &marker);
}

// A collider's place comes from its whole chain of parents, so moving or scaling the rig must move
// the post's collider too, although the post's own transform is not touched.
TEST_F(RaycastTest, CollidersFollowTheirTransformsAndParentsMovedByCode) {
    ground();
    engine::Object& rig = e().createObject("Rig");
    engine::Object& post = box("Post", {0, 1, 0}, {1, 2, 1});
    // The rig is still at the origin with no scale, so taking it as parent leaves the post where
    // it was.
    post.setParent(&rig);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({{0, 100, 0}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.object(), &post);

    rig.transform().setPosition({30, 0, 0});  // no physics step in between
    // The old place must be empty as well: a stale collider would still be hit here.
    ASSERT_TRUE(Physics::raycast({{0, 100, 0}, {0, -1, 0}}, hit));
    EXPECT_TRUE(hit.object()->compareTag("Battle ground"));
    ASSERT_TRUE(Physics::raycast({{30, 100, 0}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.object(), &post);

    rig.transform().setLocalScale({1, 3, 1});  // a new scale makes a taller post
    ASSERT_TRUE(Physics::raycast({{30, 100, 0}, {0, -1, 0}}, hit));
    // The scale acts on the post's offset and on its size: centre 1 × 3 plus half height 1 × 3
    // gives 6.
    EXPECT_NEAR(hit.point.y, 6.f, 1e-3f);
}

// The target lies on the ground plane at height 0, so the ray along the view direction must end
// exactly there.
TEST_F(RaycastTest, CameraRayThroughTheScreenCentreHitsThePointItLooksAt) {
    ground();
    engine::Object& cam = e().createObject("Camera");
    auto& camera = cam.add<engine::Camera>();
    camera.fieldOfView = 50.f;
    cam.transform().setPosition({4, 18, -25});
    const glm::vec3 target{10, 0, 6};
    cam.transform().lookAt(target);

    RaycastHit hit;
    const glm::vec2 centre{engine::Screen::width() * 0.5f, engine::Screen::height() * 0.5f};
    ASSERT_TRUE(Physics::raycastFromCamera(camera, centre, hit));
    EXPECT_NEAR(glm::distance(hit.point, target), 0.f, 1e-2f);

    // The same ray from the camera's numbers alone (no camera object needed).
    const engine::Ray ray = engine::cameraRay(cam.transform().position(), cam.transform().rotation(), 50.f, 16.f / 9.f,
                                              {960, 540}, {1920, 1080});
    // The pixel 960, 540 is the middle of 1920 × 1080. A centre pixel has no sideways offset, so
    // the result does not depend on the real screen size.
    ASSERT_TRUE(Physics::raycast(ray, hit));
    EXPECT_NEAR(glm::distance(hit.point, target), 0.f, 1e-2f);
}

// Bad input must come back as a plain miss, with exactly one error line for each cast.
TEST_F(RaycastTest, InvalidRaysGiveNoHitAndAnErrorLine) {
    ground();
    const float nan = std::nanf("");
    struct Case { const char* what; glm::vec3 origin, direction; float length; };
    const Case cases[] = {
        {"zero direction", {0, 10, 0}, {0, 0, 0}, Physics::unlimited},
        {"NaN direction", {0, 10, 0}, {nan, -1, 0}, Physics::unlimited},
        {"NaN origin", {nan, 10, 0}, {0, -1, 0}, Physics::unlimited},
        {"negative length", {0, 10, 0}, {0, -1, 0}, -5.f},
    };
    for (const Case& c : cases) {
        // Starts the count at zero again, so that the check below counts this case's line alone.
        engine::Log::clear();
        RaycastHit hit;
        EXPECT_FALSE(Physics::raycast({c.origin, c.direction}, hit, c.length)) << c.what;
        EXPECT_EQ(engine::Log::errorCount(), 1) << c.what;
    }
}

TEST_F(RaycastTest, PlaneGroundIsMetWhereItsOwnTrianglesAreMet) {
    // The same tilted, scaled quad twice: as the plane primitive, and as its two triangles given
    // as an own mesh. Rays and resting bodies must not tell them apart.
    const glm::quat tilt = glm::angleAxis(glm::radians(20.f), glm::normalize(glm::vec3(1, 0, 2)));
    // Builds one of the two quads at the given place. Both branches must describe the same
    // surface: 10 × 40 m before scaling, 0.3 m above the object's origin. The scale of 2 and 0.5
    // turns that into 20 × 20 m.
    auto quad = [&](const char* name, const glm::vec3& at, bool primitive) -> engine::Object& {
        engine::Object& o = e().createObject(name);
        o.transform().setPosition(at);
        o.transform().setRotation(tilt);
        o.transform().setLocalScale({2, 1, 0.5f});
        auto& m = o.add<engine::MeshCollider>();
        m.setCenter({0, 0.3f, 0});
        if (primitive) {
            m.setPrimitive(engine::MeshCollider::Primitive::Plane);
            m.setSize({10, 0, 40});
        } else {
            // The height of 0.3 is already in the vertices, so the centre set above has to go back
            // to zero or the mesh would sit at 0.6. The index order makes both triangles face up.
            m.setMesh({{-5, 0.3f, -20}, {5, 0.3f, -20}, {5, 0.3f, 20}, {-5, 0.3f, 20}}, {0, 3, 2, 0, 2, 1});
            m.setCenter({0, 0, 0});
        }
        return o;
    };
    // 300 m apart, so the rays and stones of one quad stay clear of the other.
    const glm::vec3 planeAt{0, 1, 0}, meshAt{300, 1, 0};
    quad("Plane", planeAt, true);
    quad("Mesh", meshAt, false);
    // In the quad's tilted frame the stone is centred at x = 6 and height 0.2, under the surface
    // at 0.3. The grazing ray gets to x = 14 - 2 × 4 = 6 at height 0.4 - 2 × 0.101 = 0.198, so it
    // runs into the stone if the quad lets it by.
    for (const glm::vec3& at : {planeAt, meshAt}) box("Stone", at + tilt * glm::vec3(6, 0.2f, 0), glm::vec3(0.15f));
    struct Case { const char* what; glm::vec3 from, direction; };
    // No case states whether it should hit; the test only asks that both quads give the same
    // answer. The points are relative to each quad's own position.
    const Case cases[] = {
        {"straight down", {1, 60, 2}, {0, -1, 0}},
        {"from below", {-2, -30, 1}, {0.05f, 1, 0}},
        {"oblique, far", {-70, 40, 30}, {1, -0.55f, -0.4f}},
        {"near the edge", {9.6f, 20, 0}, {0, -1, 0}},
        {"just past the edge", {10.6f, 20, 0}, {0, -1, 0}},
        // Down past the edge, crossing the plane's level 4 cm outside it (1 mm low at the edge),
        // on to a stone under the plane.
        {"past the edge, grazing", tilt * glm::vec3(14, 0.4f, 0), tilt * glm::vec3(-4, -0.101f, 0)},
        {"from under the edge, up onto it", tilt * glm::vec3(10.5f, 0.1f, 0), tilt * glm::vec3(-1, 0.35f, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaycastHit onPlane, onMesh;
        const bool a = Physics::raycast({planeAt + c.from, c.direction}, onPlane);
        const bool b = Physics::raycast({meshAt + c.from, c.direction}, onMesh);
        ASSERT_EQ(a, b);
        // Both missed, so there is no point, normal or object to compare.
        if (!a) continue;
        // Subtracting each quad's position removes the 300 m between them. Floats near 300 are
        // about 0.00003 apart, so the tolerance cannot be much tighter.
        EXPECT_LT(glm::distance(onPlane.point - planeAt, onMesh.point - meshAt), 2e-4f);
        EXPECT_NEAR(onPlane.distance, onMesh.distance, 2e-4f);
        EXPECT_LT(glm::distance(onPlane.normal, onMesh.normal), 1e-3f);
        // The quads have different names, so "Mesh" is read as "Plane"; another name, such as
        // "Stone", must be the same on both sides.
        EXPECT_EQ(onPlane.object()->name(), onMesh.object()->name() == "Mesh" ? "Plane" : onMesh.object()->name());
    }
    // A ball dropped on each comes to rest at the same place.
    engine::Object* balls[2];
    // Index 0 is the ball over the plane primitive, index 1 the one over the mesh, each 3 m above
    // its quad's origin.
    for (int i = 0; i < 2; ++i) {
        balls[i] = &sphere(i ? "Ball on mesh" : "Ball on plane", (i ? meshAt : planeAt) + glm::vec3(0, 3, 0), 0.25f);
        balls[i]->add<engine::RigidBody>().setAngularDrag(5.f);
    }
    e().runSeconds(0.5f);
    EXPECT_LT(glm::distance(balls[0]->transform().position() - planeAt, balls[1]->transform().position() - meshAt), 2e-3f);
}
