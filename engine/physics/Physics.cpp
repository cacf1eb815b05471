/*
 * Passes ray casts, layer rules and gravity from game code to the running engine's PhysicsWorld
 * and keeps no state of its own. The shorter ray cast forms end in PhysicsWorld::raycast, which
 * brings moved colliders up to date before it tests the ray.
 */
#include "engine/physics/Physics.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"

namespace engine {

bool Physics::raycast(const Ray& ray, RaycastHit& hit, float maxDistance) {
    PhysicsWorld& w = PhysicsWorld::get();
    // The setting names layers to skip but the world wants layers to test, hence the inversion:
    // skipping only layer 2 (mask 4) gives 0xfffffffb.
    return w.raycast(ray.origin, ray.direction, maxDistance, ~w.settings().raycastIgnoredLayers, false, hit);
}

bool Physics::raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance) {
    return raycast(Ray{origin, direction}, hit, maxDistance);
}

bool Physics::raycast(const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask, bool hitTriggers) {
    return PhysicsWorld::get().raycast(ray.origin, ray.direction, maxDistance, layerMask, hitTriggers, hit);
}

bool Physics::raycastFromCamera(const Camera& camera, const glm::vec2& screenPoint, RaycastHit& hit, float maxDistance) {
    return raycast(camera.screenPointToRay(screenPoint), hit, maxDistance);
}

void Physics::setLayerCollision(int layerA, int layerB, bool collide) {
    PhysicsWorld::get().setLayerCollision(layerA, layerB, collide);
}

bool Physics::layersCollide(int layerA, int layerB) {
    // Comes first because layerA indexes an array and a shift by 32 or more is undefined.
    if (layerA < 0 || layerA > 31 || layerB < 0 || layerB > 31) return false;
    return (PhysicsWorld::get().settings().collides[layerA] >> layerB) & 1u;
}

uint32_t Physics::raycastIgnoredLayers() { return PhysicsWorld::get().settings().raycastIgnoredLayers; }

void Physics::setRaycastIgnoredLayers(uint32_t mask) { PhysicsWorld::get().settings().raycastIgnoredLayers = mask; }

glm::vec3 Physics::gravity() { return PhysicsWorld::get().settings().gravity; }

void Physics::setGravity(const glm::vec3& gravity) {
    // NaN differs from itself, so this is true when any component is NaN.
    if (gravity != gravity) {
        logError("a NaN gravity is ignored");
        return;
    }
    // Goes through the world, not just the settings, because dynamic bodies carry their own copy
    // of gravity.
    PhysicsWorld::get().setGravity(gravity);
}

void Physics::syncTransforms() { PhysicsWorld::get().sync(); }

uint64_t Physics::stepCount() { return PhysicsWorld::get().stepCount(); }

void registerPhysicsTypes() {
    registerType<BoxCollider>("BoxCollider");
    registerType<SphereCollider>("SphereCollider");
    registerType<CapsuleCollider>("CapsuleCollider");
    registerType<MeshCollider>("MeshCollider");
    registerType<RigidBody>("RigidBody");
}

}  // namespace engine
