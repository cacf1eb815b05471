#pragma once
// Private to the physics module: the Bullet world behind colliders, rigid bodies, ray casts
// and triggers. Only engine/physics sources (and the module's benchmark) include this header.
//
// Each enabled collider is one Bullet collision object (a PhysicsBody). A collider without a
// rigid body is a static object that the world moves to its transform whenever that changed;
// the first convex collider of an object with a RigidBody is a btRigidBody. Which pairs are
// tested is decided by `pairWanted`: colliders of different objects on layers that collide,
// and at least one of them a trigger or a dynamic body (two static or kinematic solids never
// need a contact, which keeps thousands of moving unit capsules cheap). Each proxy's Bullet filter
// group carries what that test asks of its body, so most pairs are refused from the proxies, and
// the broadphase (Broadphase.h) answers moves from a grid without changing Bullet's pair order.
//
// A step: sync moved transforms → Bullet step → dynamic poses written back → trigger pairs
// gathered from the contact manifolds and from sweeps of fast bodies → exit and entry calls.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>

#include "engine/core/Module.h"
#include "engine/core/Ref.h"
#include "engine/physics/Broadphase.h"

namespace engine {

class Collider;
class Object;
class RigidBody;
struct RaycastHit;

struct PhysicsSettings {
    glm::vec3 gravity{0.f, -9.81f, 0.f};           ///< [Unit: m/s²]
    uint32_t  raycastIgnoredLayers = 1u << 2;       ///< bit n = layer n
    std::array<uint32_t, 32> collides;              ///< bit b of collides[a]: layers a and b collide
    PhysicsSettings() { collides.fill(0xffffffffu); }
};

class PhysicsBody {
public:
    Collider*  collider = nullptr;  ///< null: a rigid body without a collider (a point mass)
    RigidBody* rigid = nullptr;     ///< the rigid body carried by this shape, if any
    Object*    object = nullptr;
    std::unique_ptr<btTriangleMesh>    mesh;
    std::unique_ptr<btCollisionShape>  shape;
    std::unique_ptr<btCollisionObject> bullet;  ///< a btRigidBody when `rigid` is set
    btTransform offset = btTransform::getIdentity();  ///< the collider's centre in object space
    btTransform before = btTransform::getIdentity();  ///< pose before the step (sweeps)
    uint64_t   version = 0;   ///< transform version the Bullet pose was taken from
    glm::vec3  scale{1.f};
    int        layer = 0;
    bool       trigger = false;
    bool       dynamic = false;  ///< a non-kinematic rigid body
    float      sweepDistance = 0.f;  ///< [Unit: m] motion per step above which the body is swept
    size_t     slot = 0;             ///< position in PhysicsWorld::bodies_

    btRigidBody* rigidBody() const { return rigid ? static_cast<btRigidBody*>(bullet.get()) : nullptr; }
};

class PhysicsWorld final : public Module {
public:
    const char* name() const override { return "physics"; }
    PhysicsWorld();
    ~PhysicsWorld() override;

    static PhysicsWorld& get();    ///< the running engine's world, made on first use
    static PhysicsWorld* find();   ///< null when the engine has none yet

    void physicsStep(float step) override;

    // Components report here.
    void colliderLive(Collider& collider);
    void colliderChanged(Collider& collider);   ///< shape, centre or trigger flag
    void rigidBodyLive(RigidBody& body);
    void rigidBodyChanged(RigidBody& body);     ///< mass, gravity, drag or kinematic flag
    void colliderDestroyed(Collider& collider);  ///< still in the world when destroyed (a safety net)
    void rigidBodyDestroyed(RigidBody& body);

    bool raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, uint32_t layerMask,
                 bool hitTriggers, RaycastHit& hit);
    void sync();  ///< brings Bullet to the transforms, if any transform moved since the last sync

    PhysicsSettings& settings() { return settings_; }
    void setLayerCollision(int a, int b, bool collide);
    void setGravity(const glm::vec3& g);
    uint64_t stepCount() const { return steps_; }

    bool pairWanted(const PhysicsBody& a, const PhysicsBody& b) const;
    /// Each proxy's Bullet filter group carries what `pairWanted` asks of a body bar its object
    /// (layer, collider, trigger or dynamic), so pairs can be refused from the proxies alone.
    /// Filter masks stay all ones, so Bullet's own group test always passes.
    static int filterGroup(const PhysicsBody& body);
    /// False when two bodies with these groups can never be a wanted pair.
    bool groupsMayPair(int groupA, int groupB) const;
    btDiscreteDynamicsWorld& bulletWorld() { return *world_; }

private:
    struct Pair {
        uint64_t      keyA, keyB;  ///< collider serials, keyA < keyB
        Ref<Collider> a, b;
        bool operator<(const Pair& o) const { return keyA != o.keyA ? keyA < o.keyA : keyB < o.keyB; }
        bool operator==(const Pair& o) const { return keyA == o.keyA && keyB == o.keyB; }
    };

    void loadSettings();
    void rebind(Object& object);
    PhysicsBody* makeBody(Collider* collider, RigidBody* rigid, Object& object);
    void removeBody(PhysicsBody* body);
    void configureRigid(PhysicsBody& body);
    /// A body's move as worked out on the workers in syncBodies.
    struct Move {
        btTransform pose;    ///< the new world pose of the shape
        btVector3   lo, hi;  ///< its broadphase bounds (bodies without a rigid body)
        // The body's Bullet object and proxy when the move was worked out (a layer change
        // replaces the proxy: only a placed move's is used for more than a prefetch).
        const btCollisionObject* object = nullptr;
        btBroadphaseProxy*       proxy = nullptr;
        uint64_t    version = 0;
        int         layer = 0;
        bool        moved = false, rescaled = false;
        bool        relayered = false;  ///< the object's layer changed
        bool        bounded = false;    ///< the bounds go to the broadphase (not absurdly large)
        bool        placed = false;     ///< pose and version taken on the workers: only the bounds are left
    };
    void placeBody(PhysicsBody& body, const Move& move);
    static void setFilterGroup(PhysicsBody& body);
    static constexpr int groupLayer = 31, groupCollider = 1 << 5, groupActive = 1 << 6, groupMarker = 1 << 7;
    void syncBodies();
    void writeBack();
    void gatherPairs(std::vector<Pair>& out);
    void sweep(PhysicsBody& body, std::vector<Pair>& out);
    void deliver(const std::vector<Pair>& pairs, bool enter);
    void refreshAllProxies();
    void reportEmptyMeshes();
    static void addPair(PhysicsBody& a, PhysicsBody& b, std::vector<Pair>& out);
    /// Keeps `dynamic_` (in slot order) and `triggers_` in step with a body's flags and slot.
    void listBody(PhysicsBody& body, bool listed);

    PhysicsSettings settings_;
    std::unique_ptr<btDefaultCollisionConfiguration>    config_;
    std::unique_ptr<btCollisionDispatcher>              dispatcher_;
    std::unique_ptr<btBroadphaseInterface>              broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld>            world_;
    std::unique_ptr<btOverlapFilterCallback>            filter_;
    std::vector<std::unique_ptr<PhysicsBody>> bodies_;
    std::vector<Move> moves_;         ///< syncBodies' scratch, one per body
    std::vector<Broadphase::PlannedMove> plannedMoves_;  ///< syncBodies' scratch
    /// The dynamic bodies in slot order, and the trigger bodies: the per-step passes after
    /// Bullet's step visit these instead of every body.
    std::vector<PhysicsBody*> dynamic_, triggers_;
    std::vector<Pair> overlapping_;   ///< trigger pairs touching after the last step, sorted
    /// Meshes left out for having no triangles; reported at the next step if still empty
    /// (a mesh built in code is empty for a moment after it is added).
    std::vector<Ref<Collider>> emptyMeshes_;
    uint64_t syncedClock_ = 0;        ///< Transform::latestVersion() at the last sync
    uint64_t steps_ = 0;
    bool     refilter_ = false;       ///< the layer matrix allowed new pairs: re-find them
};

}  // namespace engine
