#pragma once
// The physics services game code calls: ray casts, the layer collision matrix and the
// settings of the physics world. Everything here is static and acts on the physics world of
// the running engine (made on first use; each engine has its own, so tests start clean).
//
// Settings: when the world is made it reads content/physics.json if that file exists:
//   {"raycastIgnoredLayers": [2], "gravity": [0, -9.81, 0], "noCollision": [[9, 10], [10, 10]]}
// Without it, the default ray cast ignores layer 2, gravity is (0, -9.81, 0) and every pair of
// layers collides. Errors in the file are logged with its name and the JSON path; the rest of
// the file still applies.
//
// Ray casts: the first hit along the ray within `maxDistance` (Physics::unlimited for no
// limit). The default ray cast skips triggers and the layers ignored by ray casts; a ray that
// starts inside a collider does not hit that collider. A zero direction or a NaN gives no hit
// and an error line. Colliders are hit where their objects stand now, also when code moved
// them after the last physics step; a changed object layer counts from the next step. Hits on
// convex shapes are refined to within a millimetre.

#include <cstdint>
#include <limits>

#include <glm/glm.hpp>

#include "engine/core/Ref.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"

namespace engine {

class Object;

struct RaycastHit {
    glm::vec3     point{0.f};          ///< [Unit: m] world position of the hit
    glm::vec3     normal{0.f, 1.f, 0.f};  ///< unit surface normal at the hit, facing the ray
    float         distance = 0.f;      ///< [Unit: m] from the ray's origin
    Ref<Collider> collider;            ///< the collider hit (its object gives tag and layer)
    Object* object() const { return collider ? &collider->object() : nullptr; }
};

class Physics {
public:
    static constexpr float unlimited = std::numeric_limits<float>::infinity();
    static constexpr uint32_t allLayers = 0xffffffffu;

    /// The default ray cast. False (and `hit` untouched) when nothing is hit.
    static bool raycast(const Ray& ray, RaycastHit& hit, float maxDistance = unlimited);
    static bool raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                        float maxDistance = unlimited);
    /// A ray cast against the layers in `layerMask` (bit n = layer n), triggers included on request.
    static bool raycast(const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                        bool hitTriggers = false);
    /// The default ray cast from a camera through a screen point (pixels, origin bottom-left).
    static bool raycastFromCamera(const Camera& camera, const glm::vec2& screenPoint, RaycastHit& hit,
                                  float maxDistance = unlimited);

    /// Switches contacts and triggers between two layers (or within one, a == b) off or on.
    static void setLayerCollision(int layerA, int layerB, bool collide);
    static bool layersCollide(int layerA, int layerB);
    /// Layers the default ray cast skips (bit n = layer n).
    static uint32_t raycastIgnoredLayers();
    static void     setRaycastIgnoredLayers(uint32_t mask);
    static glm::vec3 gravity();  ///< [Unit: m/s²]
    static void      setGravity(const glm::vec3& gravity);

    /// Brings every collider to where its object stands now (the step and ray casts do this).
    static void syncTransforms();
    /// Physics steps run so far by this engine's world.
    static uint64_t stepCount();
};

/// Registers BoxCollider, SphereCollider, CapsuleCollider, MeshCollider and RigidBody.
void registerPhysicsTypes();

}  // namespace engine
