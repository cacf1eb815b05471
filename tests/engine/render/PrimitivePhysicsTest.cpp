// Primitive objects with the physics module present: each gets the collider of its shape.

#include "RenderFixture.h"

#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitive.h"

using namespace engine;

// Registers the physics types, then creates primitives and checks that cube, sphere, capsule and
// plane carry matching colliders, while the cone has none.
TEST_F(RenderTest, PrimitivesGetTheCollidersOfTheirShapes) {
    registerPhysicsTypes();
    Object& cube = createPrimitive(PrimitiveType::Cube);
    ASSERT_TRUE(cube.get<BoxCollider>());
    // The cube mesh has half extents of 0.5, so the full size is 1.
    EXPECT_EQ(cube.get<BoxCollider>()->size(), glm::vec3(1.f));
    EXPECT_TRUE(createPrimitive(PrimitiveType::Sphere).get<SphereCollider>());
    EXPECT_TRUE(createPrimitive(PrimitiveType::Capsule).get<CapsuleCollider>());
    Object& plane = createPrimitive(PrimitiveType::Plane);
    ASSERT_TRUE(plane.get<MeshCollider>());
    EXPECT_GT(plane.get<MeshCollider>()->triangleCount(), 0u);
    // Only the MeshRenderer, even with the collider types registered.
    EXPECT_EQ(createPrimitive(PrimitiveType::Cone).components().size(), 1u);
    EXPECT_EQ(Log::errorCount(), 0);
}
