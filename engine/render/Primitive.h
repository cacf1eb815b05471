#pragma once
// Primitive objects made in code: an object with a mesh renderer (a white "Lit" material) and,
// when the physics module has registered it, the matching collider: a cube gets a BoxCollider,
// a sphere a SphereCollider, a capsule and a cylinder a CapsuleCollider, a plane a flat
// MeshCollider; cones and quads get none.

#include <string_view>

namespace engine {

class Object;

enum class PrimitiveType { Cube, Sphere, Capsule, Cylinder, Cone, Plane, Quad };

/// A new root object of the running scene, named "Cube", "Sphere", … after the primitive.
Object& createPrimitive(PrimitiveType type);
/// The mesh name of a primitive ("cube", "sphere", …).
std::string_view primitiveMeshName(PrimitiveType type);

}  // namespace engine
