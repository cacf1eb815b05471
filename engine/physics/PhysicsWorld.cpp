#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <mutex>
#include <string>

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <LinearMath/btAabbUtil2.h>
#include <LinearMath/btPoolAllocator.h>
#include <LinearMath/btTransformUtil.h>

#include "engine/core/Prefetch.h"
#include "engine/core/Assets.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/core/Workers.h"
#include "engine/physics/Broadphase.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"

namespace engine {
namespace {

btVector3 bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
glm::vec3 gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion bt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
glm::quat gl(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

PhysicsBody* bodyOf(const btCollisionObject* o) { return static_cast<PhysicsBody*>(o->getUserPointer()); }

btTransform poseOf(const Object& o) {
    const Transform& t = o.transform();
    return btTransform(bt(t.rotation()), bt(t.position()));
}

// Contact points nearer than this count as touching, for triggers.
constexpr float touchDistance = 1e-3f;
// Shapes thinner than this are given this size, so Bullet's margins stay sane.
constexpr float minExtent = 1e-3f;
// A dynamic body slower than these for restTime sleeps. Bullet's own defaults (0.8 m/s,
// 1 rad/s, 2 s) froze bodies in the slow first second of toppling over, leaning, and kept a
// body that had come to rest awake for two seconds more.
constexpr float restSpeed = 0.2f;         // [Unit: m/s]
constexpr float restAngularSpeed = 0.3f;  // [Unit: rad/s]
constexpr float restTime = 0.5f;          // [Unit: s]
// Overlaps shallower than this are resolved by a velocity, so that a collider that appears
// inside a body (a ragdoll's kick) pushes it away as a motion, not by a silent shift of place;
// deeper ones are moved apart without gaining speed (Bullet's split impulse).
constexpr float pushOutDepth = 0.1f;      // [Unit: m]

// A move of a body to the broadphase reads its proxy, then its tree leaf, then the leaf's
// neighbours and grid cells: `ahead(k, stage)` asks for stage `stage` of move `k`, each stage a
// few moves nearer than the one before, so each arrives as the next is needed.
template <class Ahead>
void fetchInStages(size_t i, Ahead&& ahead) {
    ahead(i + 12, 0);
    ahead(i + 9, 1);
    ahead(i + 6, 2);
    ahead(i + 3, 3);
}

// Per-step velocity factor 1 / (1 + drag × step), written as Bullet's damping, which scales
// velocities by (1 − damping)^step.
float dampingFor(float drag) {
    if (drag <= 0.f) return 0.f;
    const float perStep = 1.f / (1.f + drag * Time::physicsStep);
    return std::clamp(1.f - std::pow(perStep, 1.f / Time::physicsStep), 0.f, 1.f);
}

// `lift` is where the shape's centre lies above the collider's centre, in object space.
std::unique_ptr<btCollisionShape> buildShape(const ColliderShape& s, const glm::vec3& scale,
                                             std::unique_ptr<btTriangleMesh>& mesh, float& smallestHalf, float& lift) {
    const glm::vec3 a = glm::abs(scale);
    lift = 0.f;
    switch (s.kind) {
    case ColliderShape::Kind::Box: {
        const glm::vec3 h = glm::max(s.halfExtents * a, glm::vec3(minExtent));
        smallestHalf = std::min({h.x, h.y, h.z});
        return std::make_unique<btBoxShape>(bt(h));
    }
    case ColliderShape::Kind::Sphere: {
        const float r = std::max(s.radius * std::max({a.x, a.y, a.z}), minExtent);
        smallestHalf = r;
        return std::make_unique<btSphereShape>(r);
    }
    case ColliderShape::Kind::Capsule: {
        const int axis = std::clamp(s.axis, 0, 2);
        const float r = std::max(s.radius * std::max(a[(axis + 1) % 3], a[(axis + 2) % 3]), minExtent);
        const float cylinder = std::max(0.f, s.height * a[axis] - 2.f * r);
        smallestHalf = r;
        if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
        if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, cylinder);
        return std::make_unique<btCapsuleShape>(r, cylinder);
    }
    case ColliderShape::Kind::Mesh: {
        if (!s.vertices || !s.indices || s.indices->size() < 3) return nullptr;
        smallestHalf = 0.f;
        // A flat rectangle (a ground plane) is a box of minimal thickness whose top face is the
        // plane: the same surface, and a convex pair with each body instead of a walk of the
        // triangle tree and a new algorithm per triangle every step.
        const glm::vec3 h = s.halfExtents * a;
        if (s.flatRectangle && h.x >= minExtent && h.z >= minExtent) {
            lift = -minExtent;
            return std::make_unique<btBoxShape>(btVector3(h.x, minExtent, h.z));
        }
        mesh = std::make_unique<btTriangleMesh>(true, false);
        const auto& v = *s.vertices;
        const auto& idx = *s.indices;
        for (size_t i = 0; i + 2 < idx.size(); i += 3)
            mesh->addTriangle(bt(v[idx[i]] * scale), bt(v[idx[i + 1]] * scale), bt(v[idx[i + 2]] * scale), false);
        return std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
    }
    }
    return nullptr;
}

// The broadphase offers thousands of pairs of unit capsules a step, all refused; the proxy's
// filter group (see PhysicsWorld::filterGroup) answers most of them without touching the bodies.
class PairFilter final : public btOverlapFilterCallback {
public:
    explicit PairFilter(const PhysicsWorld& world) : world_(world) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!world_.groupsMayPair(p0->m_collisionFilterGroup, p1->m_collisionFilterGroup)) return false;
        return world_.pairWanted(*bodyOf(static_cast<const btCollisionObject*>(p0->m_clientObject)),
                                 *bodyOf(static_cast<const btCollisionObject*>(p1->m_clientObject)));
    }

private:
    const PhysicsWorld& world_;
};

// Pairs already in the broadphase when the layer matrix switches them off are refused here.
// A solid pair of which neither body is awake (a sleeping body on the ground) is not tested
// again, as in Bullet's own dispatcher: nothing of it moves until a body wakes. Pairs with a
// trigger are always tested, so entries and exits stay exact. (A trigger has no contact
// response; neither has a rigid body without a collider, which pairWanted refuses anyway. So the
// sleeping pairs, half of all late in a battle, are refused from Bullet's objects alone.)
//
// With workers, the pairs' contacts are worked out on them (see dispatchAllCollisionPairs).
class Dispatcher final : public btCollisionDispatcher {
public:
    Dispatcher(btCollisionConfiguration* config, const PhysicsWorld& world)
        : btCollisionDispatcher(config), world_(world) {}
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        if (!a->isActive() && !b->isActive() && a->hasContactResponse() && b->hasContactResponse()) return false;
        return world_.pairWanted(*bodyOf(a), *bodyOf(b));
    }

    // Bullet's pass over the pairs, the pairs cut into chunks on the workers. Each pair's
    // algorithm reads the two bodies and writes only its own state and manifold. What the pass
    // shares is made safe meanwhile: algorithms are allocated from the heap instead of the pool,
    // and the manifolds made or released are logged per chunk and entered in the dispatcher's
    // list afterwards, chunk by chunk, in the order the serial pass would have entered them. So
    // the list of manifolds, and the solver that reads it, are the same on any number of threads.
    void dispatchAllCollisionPairs(btOverlappingPairCache* cache, const btDispatcherInfo& info,
                                   btDispatcher* dispatcher) override {
        btBroadphasePairArray& pairs = cache->getOverlappingPairArray();
        const size_t n = size_t(pairs.size());
        if (Workers::threads() <= 1 || n < 2 * pairChunk || info.m_deterministicOverlappingPairs ||
            info.m_dispatchFunc != btDispatcherInfo::DISPATCH_DISCRETE || getNearCallback() != defaultNearCallback) {
            btCollisionDispatcher::dispatchAllCollisionPairs(cache, info, dispatcher);
            return;
        }
        logs_.resize((n + pairChunk - 1) / pairChunk);
        Workers::forChunks(n, pairChunk, [&](size_t begin, size_t end) {
            std::vector<ManifoldChange>& log = logs_[begin / pairChunk];
            log.clear();
            changes = &log;
            for (size_t i = begin; i < end; ++i) {
                if (i + 2 < end) prefetchPair(pairs[int(i + 2)]);
                defaultNearCallback(pairs[int(i)], *this, info);
            }
            changes = nullptr;
        });
        for (const std::vector<ManifoldChange>& log : logs_)
            for (const ManifoldChange& c : log) {
                if (c.made) {
                    c.manifold->m_index1a = m_manifoldsPtr.size();
                    m_manifoldsPtr.push_back(c.manifold);
                } else {
                    btCollisionDispatcher::releaseManifold(c.manifold);
                }
            }
    }
    btPersistentManifold* getNewManifold(const btCollisionObject* a, const btCollisionObject* b) override {
        if (!changes) return btCollisionDispatcher::getNewManifold(a, b);
        // As Bullet makes one, entered in the list after the pass.
        const btScalar breaking =
            m_dispatcherFlags & CD_USE_RELATIVE_CONTACT_BREAKING_THRESHOLD
                ? btMin(a->getCollisionShape()->getContactBreakingThreshold(gContactBreakingThreshold),
                        b->getCollisionShape()->getContactBreakingThreshold(gContactBreakingThreshold))
                : gContactBreakingThreshold;
        const btScalar processing = btMin(a->getContactProcessingThreshold(), b->getContactProcessingThreshold());
        auto* m = new (btAlignedAlloc(sizeof(btPersistentManifold), 16)) btPersistentManifold(a, b, 0, breaking, processing);
        changes->push_back({m, true});
        return m;
    }
    void releaseManifold(btPersistentManifold* manifold) override {
        if (!changes) return btCollisionDispatcher::releaseManifold(manifold);
        changes->push_back({manifold, false});
    }
    void* allocateCollisionAlgorithm(int size) override {
        if (!changes) return btCollisionDispatcher::allocateCollisionAlgorithm(size);
        return btAlignedAlloc(size_t(size), 16);
    }
    void freeCollisionAlgorithm(void* ptr) override {
        if (!changes || !m_collisionAlgorithmPoolAllocator->validPtr(ptr)) return btCollisionDispatcher::freeCollisionAlgorithm(ptr);
        std::lock_guard lock(poolMutex_);  // one made before the pass, into the pool it came from
        btCollisionDispatcher::freeCollisionAlgorithm(ptr);
    }

private:
    static constexpr size_t pairChunk = 64;
    struct ManifoldChange {
        btPersistentManifold* manifold;
        bool                  made;  ///< made, or released
    };
    // The chunk's log, on the thread working it; none outside the parallel pass.
    static thread_local std::vector<ManifoldChange>* changes;
    static void prefetchPair(const btBroadphasePair& p) {
        __builtin_prefetch(p.m_pProxy0->m_clientObject);
        __builtin_prefetch(p.m_pProxy1->m_clientObject);
        if (p.m_algorithm) __builtin_prefetch(p.m_algorithm);
    }

    const PhysicsWorld& world_;
    std::vector<std::vector<ManifoldChange>> logs_;
    std::mutex poolMutex_;
};
thread_local std::vector<Dispatcher::ManifoldChange>* Dispatcher::changes = nullptr;

struct ClosestHit final : btCollisionWorld::ClosestRayResultCallback {
    ClosestHit(const btVector3& from, const btVector3& to, uint32_t mask, bool triggers)
        : ClosestRayResultCallback(from, to), mask_(mask), triggers_(triggers) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const PhysicsBody* b = bodyOf(o);
        if (!b->collider || (b->trigger && !triggers_)) return false;
        if (std::find(skipped.begin(), skipped.end(), o) != skipped.end()) return false;
        return (mask_ >> b->layer) & 1u;
    }
    uint32_t mask_;
    bool     triggers_;
    std::vector<const btCollisionObject*> skipped;  ///< met only where the collider is not
};

// Every object a fast body's swept shape meets on its way through the step.
struct SweepHits final : btCollisionWorld::ConvexResultCallback {
    SweepHits(const PhysicsWorld& world, const PhysicsBody& self) : world_(world), self_(self) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const PhysicsBody* o = bodyOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return o != &self_ && (self_.trigger || o->trigger) && world_.pairWanted(self_, *o);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        PhysicsBody* o = bodyOf(r.m_hitCollisionObject);
        if (std::find(hits.begin(), hits.end(), o) == hits.end()) hits.push_back(o);
        return m_closestHitFraction;  // keep looking: every object on the way counts
    }
    const PhysicsWorld&       world_;
    const PhysicsBody&        self_;
    std::vector<PhysicsBody*> hits;
};

// Bullet's continuous collision sweep of a fast body's core sphere: the first object with a
// contact response that the body's pairs allow, met while moving towards it.
struct CoreSweep final : btCollisionWorld::ClosestConvexResultCallback {
    CoreSweep(btCollisionObject* me, const btVector3& from, const btVector3& to, btOverlappingPairCache* pairs,
              btDispatcher* dispatcher)
        : ClosestConvexResultCallback(from, to), me_(me), pairs_(pairs), dispatcher_(dispatcher) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (proxy->m_clientObject == me_ || !ClosestConvexResultCallback::needsCollision(proxy)) return false;
        if (pairs_->getOverlapFilterCallback() && !pairs_->needsBroadphaseCollision(proxy, me_->getBroadphaseHandle()))
            return false;
        auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
        return dispatcher_->needsCollision(me_, other) && dispatcher_->needsResponse(me_, other);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        if (r.m_hitCollisionObject == me_ || !r.m_hitCollisionObject->hasContactResponse()) return 1.f;
        // Motion away from the surface (or a slight overlap) is no hit.
        if (r.m_hitNormalLocal.dot(m_convexToWorld - m_convexFromWorld) >= -allowedPenetration) return 1.f;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    btCollisionObject*      me_;
    btOverlappingPairCache* pairs_;
    btDispatcher*           dispatcher_;
    btScalar                allowedPenetration = 0.f;
};

// Bullet's passes over every collision object each step (the bounds of the active ones, the
// velocities of kinematic bodies, the islands) only ever act on rigid bodies here: a collider without one is
// static, never wakes (see makeBody) and syncBodies keeps its bounds. So those passes visit the
// rigid bodies alone, in the world's order, and do exactly what Bullet's own do without reading
// thousands of unit capsules a step.
class World final : public btDiscreteDynamicsWorld {
public:
    World(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
          btCollisionConfiguration* config)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
        m_islandManager->~btSimulationIslandManager();
        btAlignedFree(m_islandManager);
        m_islandManager = new (btAlignedAlloc(sizeof(Islands), 16)) Islands(*this);  // the world still owns it
    }

    void addCollisionObject(btCollisionObject* object, int group, int mask) override {
        btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
        // Bullet appends the object to its array, so the list keeps the world's order.
        if (object->getInternalType() == btCollisionObject::CO_RIGID_BODY) rigid_.push_back(object);
    }
    void removeCollisionObject(btCollisionObject* object) override {
        forget(object);
        btDiscreteDynamicsWorld::removeCollisionObject(object);
    }
    void removeRigidBody(btRigidBody* body) override {
        forget(body);
        btDiscreteDynamicsWorld::removeRigidBody(body);
    }
    void updateAabbs() override {
        if (getForceUpdateAllAabbs()) {
            btDiscreteDynamicsWorld::updateAabbs();
            return;
        }
        // btCollisionWorld::updateSingleAabb for each awake rigid body, in the world's order, with
        // the bounds worked out first, so that each move fetches what the moves a few ahead will
        // read.
        bounds_.clear();
        const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
        for (btCollisionObject* o : inWorldOrder()) {
            if (!o->isActive()) continue;
            Bounds b{o, {}, {}, false};
            o->getCollisionShape()->getAabb(o->getWorldTransform(), b.lo, b.hi);
            b.lo -= threshold;
            b.hi += threshold;
            if (getDispatchInfo().m_useContinuous && !o->isStaticOrKinematicObject()) {
                btVector3 lo, hi;
                o->getCollisionShape()->getAabb(o->getInterpolationWorldTransform(), lo, hi);
                b.lo.setMin(lo - threshold);
                b.hi.setMax(hi + threshold);
            }
            b.bounded = o->isStaticObject() || (b.hi - b.lo).length2() < btScalar(1e12);
            bounds_.push_back(b);
        }
        // (A plan of these moves on the workers cost more than it saved: a few hundred moves a
        // step are too few to pay for handing them out.)
        Broadphase& broadphase = *static_cast<Broadphase*>(m_broadphasePairCache);
        const size_t n = bounds_.size();
        auto ahead = [&](size_t k, int stage) {
            if (k >= n || !bounds_[k].bounded) return;
            const Bounds& b = bounds_[k];
            if (stage == 0) __builtin_prefetch(b.object->getBroadphaseHandle());
            else broadphase.prefetch(b.object->getBroadphaseHandle(), stage, &b.lo, &b.hi);
        };
        for (size_t i = 0; i < n; ++i) {
            fetchInStages(i, ahead);
            const Bounds& b = bounds_[i];
            if (b.bounded) broadphase.setAabb(b.object->getBroadphaseHandle(), b.lo, b.hi, m_dispatcher1);
            else updateSingleAabb(b.object);  // Bullet's own handling of absurd bounds
        }
    }

protected:
    // Bullet's step, with the bounds and pairs brought up to date before the predictive contacts
    // (instead of after), so that the continuous sweeps of fast bodies can take their candidates
    // from the pairs (see sweepCore). Everything else happens as in Bullet, in the same order.
    void internalSingleStepSimulation(btScalar timeStep) override {
        if (m_internalPreTickCallback) (*m_internalPreTickCallback)(this, timeStep);
        predictUnconstraintMotion(timeStep);
        btDispatcherInfo& info = getDispatchInfo();
        info.m_timeStep = timeStep;
        info.m_stepCount = 0;
        info.m_debugDraw = getDebugDrawer();
        releasePredictiveContacts();
        updateAabbs();
        computeOverlappingPairs();
        findSweepCandidates();
        createPredictiveContacts(timeStep);
        m_dispatcher1->dispatchAllCollisionPairs(m_broadphasePairCache->getOverlappingPairCache(), info, m_dispatcher1);
        calculateSimulationIslands();
        getSolverInfo().m_timeStep = timeStep;
        solveConstraints(getSolverInfo());
        integrateTransforms(timeStep);
        updateActions(timeStep);
        updateActivationState(timeStep);
        if (m_internalTickCallback) (*m_internalTickCallback)(this, timeStep);
    }

    // Bullet's predictive contacts (a contact ahead of a fast body where its sweep meets
    // something), released already by the step above.
    void createPredictiveContacts(btScalar timeStep) override {
        // Bullet also sets every body's hit fraction to 1 here; the island pass that follows does
        // that again before anything reads it, so only the awake bodies are visited.
        btTransform predicted;
        for (btRigidBody* body : awake_) {
            body->setHitFraction(1.f);
            body->predictIntegratedTransform(timeStep, predicted);
            if (!sweeps(*body, predicted)) continue;
            CoreSweep hit = sweepCore(*body, predicted);
            if (!hit.hasHit() || hit.m_closestHitFraction >= 1.f) continue;
            const btTransform& pose = body->getWorldTransform();
            const btVector3 along = (predicted.getOrigin() - pose.getOrigin()) * hit.m_closestHitFraction;
            const btScalar distance = along.dot(-hit.m_hitNormalWorld);
            btPersistentManifold* manifold = m_dispatcher1->getNewManifold(body, hit.m_hitCollisionObject);
            m_predictiveManifolds.push_back(manifold);
            const btVector3 worldB = pose.getOrigin() + along;
            const btVector3 localB = hit.m_hitCollisionObject->getWorldTransform().inverse() * worldB;
            btManifoldPoint point(btVector3(0, 0, 0), localB, hit.m_hitNormalWorld, distance);
            btManifoldPoint& added = manifold->getContactPoint(manifold->addManifoldPoint(point, true));
            added.m_combinedRestitution = 0;
            added.m_combinedFriction = gCalculateCombinedFrictionCallback(body, hit.m_hitCollisionObject);
            added.m_positionWorldOnA = pose.getOrigin();
            added.m_positionWorldOnB = worldB;
        }
    }

    // Bullet's integration, a fast body stopped where its sweep first meets something.
    void integrateTransforms(btScalar timeStep) override {
        btTransform predicted;
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            body->setHitFraction(1.f);
            if (!body->isActive() || body->isStaticOrKinematicObject()) continue;
            body->predictIntegratedTransform(timeStep, predicted);
            if (sweeps(*body, predicted)) {
                CoreSweep hit = sweepCore(*body, predicted);
                if (hit.hasHit() && hit.m_closestHitFraction < 1.f) {
                    body->setHitFraction(hit.m_closestHitFraction);
                    body->predictIntegratedTransform(timeStep * body->getHitFraction(), predicted);
                    body->setHitFraction(0.f);
                }
            }
            body->proceedToTransform(predicted);
        }
    }

    // Bullet damps and predicts every dynamic body, also those asleep: their velocities are zero
    // (Bullet clears them when a body falls asleep) and their predicted pose is read by nothing
    // before the next prediction made once they are awake, so only the awake ones are visited.
    // The awake bodies are noted for the passes up to the solver (which may wake others), and
    // those whose predicted motion is swept.
    void predictUnconstraintMotion(btScalar timeStep) override {
        awake_.clear();
        sweepers_.clear();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->isStaticOrKinematicObject() || !body->isActive()) continue;
            body->applyDamping(timeStep);
            body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
            awake_.push_back(body);
            if (sweeps(*body, body->getInterpolationWorldTransform())) sweepers_.push_back(body->getBroadphaseHandle());
        }
        std::sort(sweepers_.begin(), sweepers_.end());
    }
    // Bullet's solve: the islands gathered into batches of at least 128 contacts, each batch one
    // call of the solver, in island order. With workers the batches are solved on them, each with
    // a solver of its thread: a batch's call reads and writes only its own bodies and manifolds
    // (and a solver's scratch, which each call starts afresh), so every body gets the same
    // velocities as when the batches are solved one after another. Not so for a kinematic body,
    // whose solver slot is noted on the body itself and which two batches may share, nor for
    // joints, which we do not use: with either, Bullet's own solve runs.
    void solveConstraints(btContactSolverInfo& info) override {
        if (Workers::threads() <= 1 || getNumConstraints() > 0 || !m_islandManager->getSplitIslands() ||
            info.m_minimumSolverBatchSize <= 1 || (info.m_solverMode & SOLVER_RANDMIZE_ORDER)) {
            btDiscreteDynamicsWorld::solveConstraints(info);
            return;
        }
        m_sortedConstraints.resize(0);
        m_constraintSolver->prepareSolve(getNumCollisionObjects(), getDispatcher()->getNumManifolds());
        Batches batches(info.m_minimumSolverBatchSize);
        m_islandManager->buildAndProcessIslands(getDispatcher(), this, &batches);
        auto solve = [&](btConstraintSolver& solver, const Batch& b) {
            btCollisionObject** bodies = b.bodies.empty() ? nullptr : const_cast<btCollisionObject**>(b.bodies.data());
            btPersistentManifold** manifolds =
                b.manifolds.empty() ? nullptr : const_cast<btPersistentManifold**>(b.manifolds.data());
            solver.solveGroup(bodies, int(b.bodies.size()), manifolds, int(b.manifolds.size()), nullptr, 0, info,
                              m_debugDrawer, getDispatcher());
        };
        if (batches.sharesKinematic || batches.list.size() < 2) {
            for (const Batch& b : batches.list) solve(*m_constraintSolver, b);
        } else {
            Workers::forChunks(batches.list.size(), 1, [&](size_t begin, size_t end) {
                thread_local btSequentialImpulseConstraintSolver own;
                for (size_t i = begin; i < end; ++i) solve(own, batches.list[i]);
            });
        }
        m_constraintSolver->allSolved(info, m_debugDrawer);
    }

    void saveKinematicState(btScalar timeStep) override {
        for (btCollisionObject* o : inWorldOrder()) {
            btRigidBody* body = btRigidBody::upcast(o);
            if (body && body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
                body->saveKinematicState(timeStep);
        }
    }

private:
    // The island passes over every object, likewise: a static collider takes no island (its tag
    // stays -1 and its companion id negative, as Bullet leaves them) and keeps a hit fraction of 1
    // (nothing changes it in discrete steps), so only rigid bodies are visited.
    class Islands final : public btSimulationIslandManager {
    public:
        explicit Islands(World& world) : world_(world) {}
        void updateActivationState(btCollisionWorld* colWorld, btDispatcher* dispatcher) override {
            int index = 0;
            for (btCollisionObject* o : world_.inWorldOrder()) {
                if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
                o->setCompanionId(-1);
                o->setHitFraction(btScalar(1.));
            }
            initUnionFind(index);
            findUnions(dispatcher, colWorld);
        }
        void storeIslandActivationState(btCollisionWorld*) override {
            int index = 0;
            for (btCollisionObject* o : world_.inWorldOrder()) {
                if (!o->isStaticOrKinematicObject()) {
                    o->setIslandTag(getUnionFind().find(index));
                    getUnionFind().getElement(index).m_sz = o->getWorldArrayIndex();
                    o->setCompanionId(-1);
                    ++index;
                } else {
                    o->setIslandTag(-1);
                    o->setCompanionId(-2);
                }
            }
        }

    private:
        World& world_;
    };

    // The solver's calls as Bullet's island callback makes them: islands are added to a batch
    // until it holds more than the minimum of contacts, and what is left is the last call.
    struct Batch {
        std::vector<btCollisionObject*>    bodies;
        std::vector<btPersistentManifold*> manifolds;
    };
    struct Batches final : btSimulationIslandManager::IslandCallback {
        explicit Batches(int minimum) : minimum(minimum) { list.emplace_back(); }  // the last, perhaps empty, is solved too
        void processIsland(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                           int numManifolds, int /*islandId*/) override {
            Batch& b = list.back();
            b.bodies.insert(b.bodies.end(), bodies, bodies + numBodies);
            b.manifolds.insert(b.manifolds.end(), manifolds, manifolds + numManifolds);
            for (int i = 0; i < numManifolds && !sharesKinematic; ++i)
                sharesKinematic = manifolds[i]->getBody0()->isKinematicObject() || manifolds[i]->getBody1()->isKinematicObject();
            if (int(b.manifolds.size()) > minimum) list.emplace_back();
        }
        int  minimum;
        bool sharesKinematic = false;
        std::vector<Batch> list;
    };

    // A body is swept when it moves farther than its motion threshold in the step.
    bool sweeps(const btRigidBody& body, const btTransform& predicted) const {
        const btScalar threshold = body.getCcdSquareMotionThreshold();
        return getDispatchInfo().m_useContinuous && threshold != 0 &&
               threshold < (predicted.getOrigin() - body.getWorldTransform().getOrigin()).length2() &&
               body.getCollisionShape()->isConvex();
    }

    // Every object a body's sweep can meet overlaps the bounds of its swept core, and when those
    // lie within the body's broadphase bounds (which cover its pose before and after the
    // predicted motion) it is one of the body's pairs. Bullet's own sweep walks the broadphase
    // trees along the path instead, offering thousands of unit capsules that the filter refuses.
    // So the pairs of the bodies to be swept are noted once a step, grouped by body.
    void findSweepCandidates() {
        candidates_.clear();
        if (sweepers_.empty()) return;
        for (const btBroadphaseProxy* p : sweepers_) candidates_.push_back({p, nullptr});
        auto sweeper = [&](const btBroadphaseProxy* p) { return std::binary_search(sweepers_.begin(), sweepers_.end(), p); };
        btOverlappingPairCache& cache = *m_broadphasePairCache->getOverlappingPairCache();
        const int n = cache.getNumOverlappingPairs();
        const btBroadphasePair* pairs = n ? cache.getOverlappingPairArrayPtr() : nullptr;
        for (int i = 0; i < n; ++i) {
            const btBroadphaseProxy* a = pairs[i].m_pProxy0;
            const btBroadphaseProxy* b = pairs[i].m_pProxy1;
            if (sweeper(a)) candidates_.push_back({a, static_cast<btCollisionObject*>(b->m_clientObject)});
            if (sweeper(b)) candidates_.push_back({b, static_cast<btCollisionObject*>(a->m_clientObject)});
        }
        // Stable: each body's candidates stay in the pairs' order, whatever the addresses.
        std::stable_sort(candidates_.begin(), candidates_.end(),
                         [](const Candidate& x, const Candidate& y) { return x.self < y.self; });
    }

    // The body's core sphere swept from its pose to the predicted place, its orientation kept.
    // Bullet's sweep offers each broadphase leaf whose volume the path of the sphere's bounds
    // crosses; here the same test picks from the body's pairs, in the pairs' order.
    CoreSweep sweepCore(btRigidBody& body, const btTransform& predicted) {
        const btTransform& from = body.getWorldTransform();
        btTransform to = predicted;
        to.setBasis(from.getBasis());
        btOverlappingPairCache* cache = m_broadphasePairCache->getOverlappingPairCache();
        CoreSweep hit(&body, from.getOrigin(), to.getOrigin(), cache, m_dispatcher1);
        hit.allowedPenetration = getDispatchInfo().m_allowedCcdPenetration;
        const btBroadphaseProxy* proxy = body.getBroadphaseProxy();
        hit.m_collisionFilterGroup = proxy->m_collisionFilterGroup;
        hit.m_collisionFilterMask = proxy->m_collisionFilterMask;
        btSphereShape core(body.getCcdSweptSphereRadius());
        // The bounds of the swept sphere and the ray of their centre, as btCollisionWorld and
        // btDbvtBroadphase work them out.
        btVector3 castLo, castHi;
        {
            btVector3 linear, angular;
            btTransformUtil::calculateVelocity(from, to, 1.f, linear, angular);
            btTransform turn = btTransform::getIdentity();
            turn.setRotation(from.getRotation());
            core.calculateTemporalAabb(turn, btVector3(0, 0, 0), angular, 1.f, castLo, castHi);
        }
        const btVector3 path = to.getOrigin() - from.getOrigin();
        const btVector3 dir = path.fuzzyZero() ? btVector3(0, 0, 0) : path.normalized();
        btVector3 inverse;
        unsigned signs[3];
        for (int k = 0; k < 3; ++k) {
            inverse[k] = dir[k] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[k];
            signs[k] = inverse[k] < btScalar(0);
        }
        const btScalar length = dir.dot(path);

        btVector3 lo = from.getOrigin(), hi = from.getOrigin();
        lo.setMin(to.getOrigin());
        hi.setMax(to.getOrigin());
        lo += castLo;
        hi += castHi;
        const auto noted = std::equal_range(candidates_.begin(), candidates_.end(), Candidate{proxy, nullptr},
                                            [](const Candidate& x, const Candidate& y) { return x.self < y.self; });
        const bool inside = noted.first != noted.second && proxy->m_aabbMin.x() <= lo.x() &&
                            proxy->m_aabbMin.y() <= lo.y() && proxy->m_aabbMin.z() <= lo.z() &&
                            hi.x() <= proxy->m_aabbMax.x() && hi.y() <= proxy->m_aabbMax.y() &&
                            hi.z() <= proxy->m_aabbMax.z();
        if (!inside) {  // not noted this step (sped up or woken by the solver), or out of its bounds
            convexSweepTest(&core, from, to, hit);
            return hit;
        }
        for (auto it = noted.first; it != noted.second && hit.m_closestHitFraction != 0.f; ++it) {
            btCollisionObject* other = it->other;
            if (!other) continue;
            const btDbvtVolume& volume = static_cast<const btDbvtProxy*>(other->getBroadphaseHandle())->leaf->volume;
            const btVector3 bounds[2] = {volume.Mins() - castHi, volume.Maxs() - castLo};
            btScalar enter = 1.f;
            if (!btRayAabb2(from.getOrigin(), inverse, signs, bounds, enter, 0.f, length)) continue;
            if (!hit.needsCollision(other->getBroadphaseHandle())) continue;
            objectQuerySingle(&core, from, to, other, other->getCollisionShape(), other->getWorldTransform(), hit, 0.f);
        }
        return hit;
    }

    void forget(btCollisionObject* object) {
        const auto it = std::find(rigid_.begin(), rigid_.end(), object);
        if (it != rigid_.end()) rigid_.erase(it);
        ordered_ = false;  // removals move other objects in the world's array
    }
    const std::vector<btCollisionObject*>& inWorldOrder() {
        if (!ordered_) {
            std::sort(rigid_.begin(), rigid_.end(), [](const btCollisionObject* a, const btCollisionObject* b) {
                return a->getWorldArrayIndex() < b->getWorldArrayIndex();
            });
            ordered_ = true;
        }
        return rigid_;
    }

    struct Candidate {
        const btBroadphaseProxy* self;
        btCollisionObject*       other;  ///< null: marks a body whose pairs were noted
    };
    struct Bounds {
        btCollisionObject* object;
        btVector3          lo, hi;
        bool               bounded;  ///< not absurdly large: they go to the broadphase
    };
    std::vector<Bounds> bounds_;           ///< updateAabbs' scratch
    std::vector<btRigidBody*> awake_;      ///< the awake dynamic bodies at the step's start, in order
    std::vector<const btBroadphaseProxy*> sweepers_;  ///< of the bodies swept for their predicted motion, sorted
    std::vector<Candidate> candidates_;    ///< findSweepCandidates' notes, by body
    std::vector<btCollisionObject*> rigid_;  ///< the rigid bodies in the world
    bool ordered_ = true;                    ///< rigid_ is in the world's order
};

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// ---- the world --------------------------------------------------------------------------------

// [Unit: m] How far a passive collider's tree volume (a unit capsule moved by code) reaches past
// its bounds when it is renewed: a unit walking 3 cm a step renews it about every ten steps
// instead of nearly every step. Only which pairs the broadphase holds a little longer depends on
// it (wider volumes meet a few more ragdoll parts, whose contacts are then tested and refused).
constexpr float passiveMargin = 0.4f;

PhysicsWorld::PhysicsWorld() {
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<Dispatcher>(config_.get(), *this);
    broadphase_ = std::make_unique<Broadphase>(
        [](const void* world, int a, int b) { return static_cast<const PhysicsWorld*>(world)->groupsMayPair(a, b); },
        this);
    static_cast<Broadphase&>(*broadphase_).setLooseMargin(passiveMargin, groupActive);
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<World>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    filter_ = std::make_unique<PairFilter>(*this);
    broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(filter_.get());
    // Static shapes update their bounds themselves when they move (see placeBody).
    world_->setForceUpdateAllAabbs(false);
    world_->getSolverInfo().m_splitImpulsePenetrationThreshold = -pushOutDepth;
    gDeactivationTime = restTime;  // Bullet's one setting for all worlds; the engine has one
    loadSettings();
    world_->setGravity(bt(settings_.gravity));
}

PhysicsWorld::~PhysicsWorld() {
    while (!bodies_.empty()) removeBody(bodies_.back().get());
}

PhysicsWorld& PhysicsWorld::get() { return Engine::get().module<PhysicsWorld>(); }

PhysicsWorld* PhysicsWorld::find() { return Engine::exists() ? Engine::get().findModule<PhysicsWorld>() : nullptr; }

void PhysicsWorld::loadSettings() {
    const std::filesystem::path file = contentDir() / "physics.json";
    if (!std::filesystem::exists(file)) return;
    Json j;
    std::string error;
    if (!readJsonFile(file, j, error)) {
        logError(error);
        return;
    }
    const std::string name = contentRelative(file);
    auto fail = [&](const std::string& path, const std::string& message) { logError(name + ": " + path + ": " + message); };
    auto layerAt = [&](const Json& v, const std::string& path, int& out) {
        if (!v.is_number_integer() || v.get<int>() < 0 || v.get<int>() > 31) {
            fail(path, "expected a layer number 0 … 31");
            return false;
        }
        out = v.get<int>();
        return true;
    };
    if (!j.is_object()) {
        fail("", "expected an object of settings");
        return;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string path = "/" + it.key();
        const Json& v = it.value();
        if (it.key() == "raycastIgnoredLayers") {
            if (!v.is_array()) { fail(path, "expected a list of layer numbers"); continue; }
            uint32_t mask = 0;
            bool ok = true;
            for (size_t i = 0; i < v.size() && ok; ++i) {
                int layer = 0;
                ok = layerAt(v[i], path + "/" + std::to_string(i), layer);
                mask |= 1u << layer;
            }
            if (ok) settings_.raycastIgnoredLayers = mask;
        } else if (it.key() == "gravity") {
            if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number()) {
                fail(path, "expected three numbers [x, y, z]");
                continue;
            }
            settings_.gravity = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
        } else if (it.key() == "noCollision") {
            if (!v.is_array()) { fail(path, "expected a list of layer pairs [a, b]"); continue; }
            for (size_t i = 0; i < v.size(); ++i) {
                const std::string at = path + "/" + std::to_string(i);
                int a = 0, b = 0;
                if (!v[i].is_array() || v[i].size() != 2) { fail(at, "expected a layer pair [a, b]"); continue; }
                if (!layerAt(v[i][0], at + "/0", a) || !layerAt(v[i][1], at + "/1", b)) continue;
                settings_.collides[a] &= ~(1u << b);
                settings_.collides[b] &= ~(1u << a);
            }
        } else {
            fail(path, "unknown setting (known: raycastIgnoredLayers, gravity, noCollision)");
        }
    }
}

int PhysicsWorld::filterGroup(const PhysicsBody& b) {
    return groupMarker | (b.layer & groupLayer) | (b.collider ? groupCollider : 0) |
           (b.trigger || b.dynamic ? groupActive : 0);
}

bool PhysicsWorld::groupsMayPair(int a, int b) const {
    if (!(a & b & groupCollider) || !((a | b) & groupActive)) return false;
    return (settings_.collides[a & groupLayer] >> (b & groupLayer)) & 1u;
}

void PhysicsWorld::setFilterGroup(PhysicsBody& b) {
    if (btBroadphaseProxy* proxy = b.bullet->getBroadphaseHandle()) proxy->m_collisionFilterGroup = filterGroup(b);
}

bool PhysicsWorld::pairWanted(const PhysicsBody& a, const PhysicsBody& b) const {
    if (!a.collider || !b.collider || a.object == b.object) return false;
    if (!(a.trigger || b.trigger || a.dynamic || b.dynamic)) return false;
    return (settings_.collides[a.layer] >> b.layer) & 1u;
}

// ---- bodies -------------------------------------------------------------------------------------

void PhysicsWorld::colliderLive(Collider& collider) { rebind(collider.object()); }

void PhysicsWorld::colliderChanged(Collider& collider) {
    if (collider.body_) removeBody(collider.body_);
    rebind(collider.object());
}

void PhysicsWorld::colliderDestroyed(Collider& collider) {
    if (collider.body_) removeBody(collider.body_);
}

void PhysicsWorld::rigidBodyLive(RigidBody& body) {
    if (!body.isLive() && body.body_ && !body.body_->collider) removeBody(body.body_);
    rebind(body.object());
}

void PhysicsWorld::rigidBodyChanged(RigidBody& body) {
    if (body.body_ && body.body_->rigidBody()) configureRigid(*body.body_);
}

void PhysicsWorld::rigidBodyDestroyed(RigidBody& body) {
    if (body.body_) removeBody(body.body_);
}

// Makes the object's bodies match its live components: each live collider in the world, the
// live rigid body carried by the first live convex collider (or by a point mass without one).
void PhysicsWorld::rebind(Object& object) {
    RigidBody* rigid = object.get<RigidBody>();
    RigidBody* liveRigid = rigid && rigid->isLive() ? rigid : nullptr;
    const std::vector<Collider*> colliders = object.getAll<Collider>();
    Collider* carrier = nullptr;
    if (liveRigid)
        for (Collider* c : colliders)
            if (c->isLive() && c->shape().kind != ColliderShape::Kind::Mesh) {
                carrier = c;
                break;
            }
    // A point mass that a collider now carries, or whose rigid body left.
    if (rigid && rigid->body_ && !rigid->body_->collider && (!liveRigid || carrier)) removeBody(rigid->body_);
    for (Collider* c : colliders) {
        RigidBody* wanted = c == carrier ? liveRigid : nullptr;
        if (c->body_ && (!c->isLive() || c->body_->rigid != wanted)) removeBody(c->body_);
        if (c->isLive() && !c->body_) makeBody(c, wanted, object);
    }
    if (liveRigid && !carrier && !liveRigid->body_) makeBody(nullptr, liveRigid, object);
}

PhysicsBody* PhysicsWorld::makeBody(Collider* collider, RigidBody* rigid, Object& object) {
    auto body = std::make_unique<PhysicsBody>();
    body->collider = collider;
    body->rigid = rigid;
    body->object = &object;
    const Transform& t = object.transform();
    body->scale = t.lossyScale();
    body->version = t.version();
    body->layer = object.layer();
    float smallestHalf = 0.05f;
    if (collider) {
        const ColliderShape s = collider->shape();
        float lift = 0.f;
        body->shape = buildShape(s, body->scale, body->mesh, smallestHalf, lift);
        if (!body->shape) {
            emptyMeshes_.emplace_back(collider);
            return nullptr;
        }
        body->offset.setOrigin(bt(s.center * body->scale + glm::vec3(0, lift, 0)));
        body->trigger = collider->isTrigger();
    } else {
        body->shape = std::make_unique<btEmptyShape>();
    }
    body->sweepDistance = smallestHalf;
    if (rigid) {
        btRigidBody::btRigidBodyConstructionInfo info(0.f, nullptr, body->shape.get());
        auto rb = std::make_unique<btRigidBody>(info);
        rb->setCcdSweptSphereRadius(smallestHalf * 0.8f);
        body->bullet = std::move(rb);
    } else {
        body->bullet = std::make_unique<btCollisionObject>();
        body->bullet->setCollisionShape(body->shape.get());
        if (body->trigger) body->bullet->setCollisionFlags(body->bullet->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
    body->bullet->setUserPointer(body.get());
    body->bullet->setWorldTransform(poseOf(object) * body->offset);
    PhysicsBody* raw = body.get();
    raw->slot = bodies_.size();
    bodies_.push_back(std::move(body));
    if (raw->trigger && collider) triggers_.push_back(raw);
    if (collider) collider->body_ = raw;
    if (rigid) {
        rigid->body_ = raw;
        raw->bullet->setInterpolationWorldTransform(raw->bullet->getWorldTransform());
        configureRigid(*raw);  // adds it to the world
        if (raw->dynamic) {
            btRigidBody* rb = raw->rigidBody();
            rb->setLinearVelocity(bt(rigid->velocity_));
            rb->setAngularVelocity(bt(rigid->angularVelocity_));
            if (rigid->pendingForce_ != glm::vec3(0.f)) rb->applyCentralForce(bt(rigid->pendingForce_));
            rigid->pendingForce_ = glm::vec3(0.f);
        }
    } else {
        world_->addCollisionObject(raw->bullet.get(), filterGroup(*raw), -1);
        // Static shapes never wake; placeBody keeps their bounds current.
        raw->bullet->setActivationState(ISLAND_SLEEPING);
    }
    return raw;
}

void PhysicsWorld::configureRigid(PhysicsBody& body) {
    btRigidBody* rb = body.rigidBody();
    const RigidBody& r = *body.rigid;
    if (rb->isInWorld()) world_->removeRigidBody(rb);
    if (body.dynamic != !r.isKinematic()) listBody(body, !r.isKinematic());
    body.dynamic = !r.isKinematic();
    int flags = rb->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT |
                                            btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (!body.dynamic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (body.trigger || !body.collider) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    rb->setCollisionFlags(flags);
    if (body.dynamic) {
        btVector3 inertia(0, 0, 0);
        if (body.collider) body.shape->calculateLocalInertia(r.mass(), inertia);
        rb->setMassProps(r.mass(), inertia);
        rb->updateInertiaTensor();
        rb->forceActivationState(ACTIVE_TAG);
        rb->setDeactivationTime(0.f);
        rb->setSleepingThresholds(restSpeed, restAngularSpeed);
        // Bullet's motion clamping only stops at bodies with a contact response, so a trigger
        // (which has none) never clamps: it is left out, and our own sweep finds what it passes.
        rb->setCcdMotionThreshold(body.collider && !body.trigger ? body.sweepDistance : 0.f);
    } else {
        rb->setMassProps(0.f, btVector3(0, 0, 0));
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
        rb->forceActivationState(DISABLE_DEACTIVATION);
        rb->setCcdMotionThreshold(0.f);
    }
    rb->setDamping(dampingFor(r.drag()), dampingFor(r.angularDrag()));
    rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    world_->addRigidBody(rb, filterGroup(body), -1);
    rb->setGravity(body.dynamic && r.useGravity() ? bt(settings_.gravity) : btVector3(0, 0, 0));
}

void PhysicsWorld::removeBody(PhysicsBody* body) {
    if (btRigidBody* rb = body->rigidBody()) {
        if (body->dynamic) {  // kept, so the body moves on when it comes back
            body->rigid->velocity_ = gl(rb->getLinearVelocity());
            body->rigid->angularVelocity_ = gl(rb->getAngularVelocity());
        }
        world_->removeRigidBody(rb);
        body->rigid->body_ = nullptr;
    } else {
        world_->removeCollisionObject(body->bullet.get());
    }
    if (body->collider) body->collider->body_ = nullptr;
    if (body->dynamic) listBody(*body, false);
    if (body->trigger && body->collider) triggers_.erase(std::find(triggers_.begin(), triggers_.end(), body));
    const size_t slot = body->slot;
    if (slot + 1 != bodies_.size()) {
        PhysicsBody& last = *bodies_.back();
        if (last.dynamic) listBody(last, false);
        bodies_[slot] = std::move(bodies_.back());
        last.slot = slot;
        if (last.dynamic) listBody(last, true);
    }
    bodies_.pop_back();
}

void PhysicsWorld::listBody(PhysicsBody& body, bool listed) {
    const auto at = std::lower_bound(dynamic_.begin(), dynamic_.end(), body.slot,
                                     [](const PhysicsBody* b, size_t slot) { return b->slot < slot; });
    if (listed) dynamic_.insert(at, &body);
    else if (at != dynamic_.end() && *at == &body) dynamic_.erase(at);
}

void PhysicsWorld::placeBody(PhysicsBody& body, const Move& move) {
    body.bullet->setWorldTransform(move.pose);
    if (!body.rigid) {
        // btCollisionWorld::updateSingleAabb with the bounds worked out already.
        if (move.bounded)
            broadphase_->setAabb(body.bullet->getBroadphaseHandle(), move.lo, move.hi, dispatcher_.get());
        else
            body.bullet->setActivationState(DISABLE_SIMULATION);
        return;
    }
    if (body.dynamic) {
        btRigidBody* rb = body.rigidBody();
        rb->setInterpolationWorldTransform(move.pose);
        rb->activate(true);
    }
    world_->updateSingleAabb(body.bullet.get());
}

// ---- the step -----------------------------------------------------------------------------------

void PhysicsWorld::syncBodies() {
    // What a move only reads (versions, world poses, the new bounds) is worked out on the
    // workers, one slot per body, and so is the broadphase's pair search (see Broadphase::
    // planMoves). A collider without a rigid body whose layer stays takes its new pose there too
    // (nothing reads another body's pose during the sync). Bullet's trees and stages then take
    // the moves in body order, so the result is the same on any number of threads.
    const size_t n = bodies_.size();
    moves_.resize(n);
    const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    Workers::forChunks(n, 256, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            // The bodies and their objects are scattered: fetch them a few bodies ahead.
            if (i + 8 < end) __builtin_prefetch(bodies_[i + 8].get());
            if (i + 4 < end) {
                const PhysicsBody& next = *bodies_[i + 4];
                __builtin_prefetch(next.object);
                __builtin_prefetch(&next.object->transform());
                __builtin_prefetch(next.bullet.get());
            }
            PhysicsBody& b = *bodies_[i];
            const Object& o = *b.object;
            const Transform& t = o.transform();
            Move& m = moves_[i];
            m.layer = o.layer();
            m.relayered = m.layer != b.layer;
            m.version = t.version();
            m.moved = m.version != b.version;
            m.placed = false;
            if (!m.moved) continue;
            m.rescaled = t.lossyScale() != b.scale;
            if (m.rescaled) continue;
            m.object = b.bullet.get();
            m.proxy = b.bullet->getBroadphaseHandle();
            m.pose = poseOf(o) * b.offset;
            // Bounds as btCollisionWorld::updateSingleAabb takes them. A rigid body moved by code
            // is given them by Bullet (a dynamic one's also cover its interpolated pose, which
            // placeBody sets to the same pose); here they only plan the broadphase's moves.
            b.shape->getAabb(m.pose, m.lo, m.hi);
            m.lo -= threshold;
            m.hi += threshold;
            m.bounded = b.bullet->isStaticObject() || (m.hi - m.lo).length2() < btScalar(1e12);
            if (!b.rigid && !m.relayered) {
                b.bullet->setWorldTransform(m.pose);
                b.version = m.version;
                m.placed = true;
            }
        }
    });
    // With workers to share it, the broadphase works out its part of the moves ahead (on one
    // thread that only adds passes; the result is the same either way).
    Broadphase& broadphase = static_cast<Broadphase&>(*broadphase_);
    if (Workers::threads() > 1) {
        plannedMoves_.clear();
        for (size_t i = 0; i < n; ++i) {
            const Move& m = moves_[i];
            if (m.moved && !m.rescaled && m.bounded) plannedMoves_.push_back({m.proxy, m.lo, m.hi});
        }
        broadphase.planMoves(plannedMoves_);
    }
    std::vector<PhysicsBody*> rescaled;
    // The moves wait mostly for memory: what a move reads is fetched a few moves ahead. A placed
    // body's proxy noted on the workers is still its own (only its own layer change replaces it).
    // While the broadphase runs a plan, it fetches ahead for the placed moves itself.
    const bool planned = broadphase.planning();
    auto ahead = [&](size_t k, int stage) {
        if (k >= n || !moves_[k].moved || (planned && moves_[k].placed)) return;
        const Move& m = moves_[k];
        if (stage == 0) {
            if (!m.placed) {  // addresses only: this body's proxy may be replaced before its move
                prefetch(bodies_[k].get(), sizeof(PhysicsBody));
                engine::prefetch(m.object, sizeof(btCollisionObject));
            }
            __builtin_prefetch(m.proxy);
            __builtin_prefetch(reinterpret_cast<const char*>(m.proxy) + 64);
            return;
        }
        if (m.placed) broadphase.prefetch(m.proxy, stage, &m.lo, &m.hi);
        else broadphase.prefetch(bodies_[k]->bullet->getBroadphaseHandle(), stage);
    };
    for (size_t i = 0; i < n; ++i) {
        fetchInStages(i, ahead);
        const Move& m = moves_[i];
        if (m.placed) {  // pose and version taken on the workers
            if (planned && m.bounded) broadphase.prefetchPlanned();
            if (m.bounded) broadphase_->setAabb(m.proxy, m.lo, m.hi, dispatcher_.get());
            else bodies_[i]->bullet->setActivationState(DISABLE_SIMULATION);
            continue;
        }
        if (!m.moved && !m.relayered) continue;
        PhysicsBody& b = *bodies_[i];
        if (m.relayered) {
            b.layer = m.layer;
            setFilterGroup(b);  // the new proxy takes the old one's group
            world_->refreshBroadphaseProxy(b.bullet.get());
        }
        if (!m.moved) continue;
        b.version = m.version;
        if (m.rescaled) {
            rescaled.push_back(&b);
            continue;
        }
        placeBody(b, m);
    }
    broadphase.endPlan();
    // A new scale means a new shape: rebuild those bodies (velocities are kept).
    for (PhysicsBody* b : rescaled) {
        Object& o = *b->object;
        removeBody(b);
        rebind(o);
    }
}

void PhysicsWorld::sync() {
    if (!emptyMeshes_.empty()) reportEmptyMeshes();
    if (Transform::latestVersion() == syncedClock_) return;
    syncBodies();
    syncedClock_ = Transform::latestVersion();
}

void PhysicsWorld::writeBack() {
    for (PhysicsBody* body : dynamic_) {
        PhysicsBody& b = *body;
        if (!b.bullet->isActive()) continue;
        const btTransform pose = b.bullet->getWorldTransform() * b.offset.inverse();
        Transform& t = b.object->transform();
        t.setPositionAndRotation(gl(pose.getOrigin()), gl(pose.getRotation()));
        b.version = t.version();
    }
}

void PhysicsWorld::reportEmptyMeshes() {
    auto list = std::move(emptyMeshes_);
    emptyMeshes_.clear();
    std::vector<Collider*> reported;
    for (const Ref<Collider>& ref : list) {
        Collider* c = ref.get();
        if (!c || !c->isLive() || c->inWorld() || std::find(reported.begin(), reported.end(), c) != reported.end()) continue;
        reported.push_back(c);
        c->reportError("the mesh has no triangles; it takes no part in physics");
    }
}

void PhysicsWorld::physicsStep(float step) {
    ++steps_;
    reportEmptyMeshes();
    if (refilter_) {
        refilter_ = false;
        refreshAllProxies();
    }
    syncBodies();
    for (PhysicsBody* b : dynamic_) b->before = b->bullet->getWorldTransform();
    world_->stepSimulation(step, 0, step);
    writeBack();
    syncedClock_ = Transform::latestVersion();

    std::vector<Pair> now;
    gatherPairs(now);
    std::vector<Pair> exits, enters;
    std::set_difference(overlapping_.begin(), overlapping_.end(), now.begin(), now.end(), std::back_inserter(exits));
    std::set_difference(now.begin(), now.end(), overlapping_.begin(), overlapping_.end(), std::back_inserter(enters));
    overlapping_ = std::move(now);
    deliver(exits, false);
    deliver(enters, true);
}

void PhysicsWorld::addPair(PhysicsBody& a, PhysicsBody& b, std::vector<Pair>& out) {
    Collider* ca = a.collider;
    Collider* cb = b.collider;
    if (ca->serial() > cb->serial()) std::swap(ca, cb);
    out.push_back({ca->serial(), cb->serial(), Ref<Collider>(ca), Ref<Collider>(cb)});
}

void PhysicsWorld::gatherPairs(std::vector<Pair>& out) {
    const int manifolds = dispatcher_->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const int contacts = m->getNumContacts();
        if (contacts == 0) continue;
        PhysicsBody* a = bodyOf(m->getBody0());
        PhysicsBody* b = bodyOf(m->getBody1());
        if (!(a->trigger || b->trigger) || !pairWanted(*a, *b)) continue;
        for (int k = 0; k < contacts; ++k)
            if (m->getContactPoint(k).getDistance() < touchDistance) {
                addPair(*a, *b, out);
                break;
            }
    }
    // A sweep only finds triggers (a trigger body meets anything; a solid body meets triggers
    // on layers it collides with), so solid bodies that no trigger layer can meet skip it:
    // debris flying over a battle costs no sweeps.
    uint32_t triggerLayers = 0;
    for (const PhysicsBody* b : triggers_) triggerLayers |= 1u << b->layer;
    for (PhysicsBody* b : dynamic_)
        if (b->collider && (b->trigger || (settings_.collides[b->layer] & triggerLayers))) sweep(*b, out);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

void PhysicsWorld::sweep(PhysicsBody& body, std::vector<Pair>& out) {
    const btTransform& from = body.before;
    const btTransform& to = body.bullet->getWorldTransform();
    if ((to.getOrigin() - from.getOrigin()).length() <= body.sweepDistance) return;
    if (!body.shape->isConvex()) return;
    SweepHits hits(*this, body);
    world_->convexSweepTest(static_cast<const btConvexShape*>(body.shape.get()), from, to, hits);
    for (PhysicsBody* other : hits.hits) addPair(body, *other, out);
}

namespace {
void notify(const Ref<Collider>& self, const Ref<Collider>& other, bool enter) {
    if (!self || !other) return;
    Ref<Object> object(self->object());
    if (object->removalPending() || !object->activeInHierarchy()) return;
    std::vector<Ref<Behaviour>> receivers;
    for (const auto& c : object->components())
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->isLive()) receivers.emplace_back(b);
    for (const Ref<Behaviour>& r : receivers) {
        if (!object || !other || object->removalPending()) return;
        Behaviour* b = r.get();
        if (!b || !b->isLive()) continue;
        if (enter) b->onTriggerEnter(*other);
        else b->onTriggerExit(*other);
    }
}
}  // namespace

void PhysicsWorld::deliver(const std::vector<Pair>& pairs, bool enter) {
    for (const Pair& p : pairs) {
        notify(p.a, p.b, enter);
        notify(p.b, p.a, enter);
    }
}

void PhysicsWorld::refreshAllProxies() {
    for (const auto& owned : bodies_) world_->refreshBroadphaseProxy(owned->bullet.get());
}

// ---- settings and queries -------------------------------------------------------------------

void PhysicsWorld::setLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        logError("layer collision " + std::to_string(a) + " / " + std::to_string(b) + ": layers are 0 … 31");
        return;
    }
    const bool was = (settings_.collides[a] >> b) & 1u;
    if (was == collide) return;
    if (collide) {
        settings_.collides[a] |= 1u << b;
        settings_.collides[b] |= 1u << a;
        refilter_ = true;  // pairs refused so far are found again at the next step
    } else {
        settings_.collides[a] &= ~(1u << b);
        settings_.collides[b] &= ~(1u << a);
    }
}

void PhysicsWorld::setGravity(const glm::vec3& g) {
    settings_.gravity = g;
    world_->setGravity(bt(g));
    for (const auto& owned : bodies_)
        if (owned->dynamic && owned->rigid->useGravity()) owned->rigidBody()->setGravity(bt(g));
}

bool PhysicsWorld::raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, uint32_t layerMask,
                           bool hitTriggers, RaycastHit& hit) {
    if (!finite(origin) || !finite(direction) || glm::dot(direction, direction) < 1e-20f) {
        logError("ray cast with an invalid origin or a zero direction: no hit");
        return false;
    }
    if (std::isnan(maxDistance) || maxDistance < 0.f) {
        logError("ray cast with a negative or NaN length: no hit");
        return false;
    }
    sync();
    const glm::vec3 dir = glm::normalize(direction);
    // An unlimited ray ends where it leaves the bounds of everything in the world.
    btVector3 lo, hi;
    broadphase_->getBroadphaseAabb(lo, hi);
    float enter = -std::numeric_limits<float>::infinity(), leave = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) {
        if (std::abs(dir[i]) < 1e-12f) {
            if (origin[i] < lo[i] || origin[i] > hi[i]) return false;
            continue;
        }
        float t1 = (lo[i] - origin[i]) / dir[i], t2 = (hi[i] - origin[i]) / dir[i];
        if (t1 > t2) std::swap(t1, t2);
        enter = std::max(enter, t1);
        leave = std::min(leave, t2);
    }
    if (leave < std::max(enter, 0.f)) return false;
    const float length = std::min(maxDistance, leave + 1.f);
    if (length <= 0.f) return false;
    const btVector3 from = bt(origin), to = bt(origin + dir * length);
    ClosestHit cb(from, to, layerMask, hitTriggers);
    world_->rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    float distance = cb.m_closestHitFraction * length;
    btVector3 point = cb.m_hitPointWorld, normal = cb.m_hitNormalWorld;
    const btCollisionObject* object = cb.m_collisionObject;
    // A ground plane built as a thin box (see buildShape): the ray meets the plane itself, its
    // top face, from either side, as it met the plane's triangles. A ray that only met the box's
    // thin rim passes the plane: cast again without it.
    auto flatGround = [](const btCollisionObject* o) {
        const PhysicsBody& b = *bodyOf(o);
        return b.collider && b.shape->getShapeType() == BOX_SHAPE_PROXYTYPE && b.collider->shape().flatRectangle;
    };
    while (flatGround(object)) {
        const btTransform& pose = object->getWorldTransform();
        const btVector3 up = pose.getBasis().getColumn(1);
        const float along = bt(dir).dot(up);
        const float t = std::abs(along) > 1e-6f ? (pose.getOrigin() + up * minExtent - from).dot(up) / along : -1.f;
        const btVector3 p = from + bt(dir) * t;
        const btVector3 local = pose.invXform(p);
        const btVector3 half = static_cast<const btBoxShape*>(bodyOf(object)->shape.get())->getHalfExtentsWithMargin();
        if (t >= 0.f && t <= length && std::abs(local.x()) <= half.x() && std::abs(local.z()) <= half.z()) {
            distance = t;
            point = p;
            normal = up;
            break;
        }
        cb.skipped.push_back(object);
        cb.m_closestHitFraction = 1.f;
        cb.m_collisionObject = nullptr;
        world_->rayTest(from, to, cb);
        if (!cb.hasHit()) return false;
        distance = cb.m_closestHitFraction * length;
        point = cb.m_hitPointWorld;
        normal = cb.m_hitNormalWorld;
        object = cb.m_collisionObject;
    }
    // Bullet's convex cast loses a few millimetres over a long ray: cast again from just
    // before the hit, against that collider alone.
    if (!flatGround(object) && object->getCollisionShape()->isConvex() && distance > 1.f) {
        const float start = distance - 0.5f;
        const btVector3 nearFrom = bt(origin + dir * start), nearTo = bt(origin + dir * (distance + 0.5f));
        btCollisionWorld::ClosestRayResultCallback again(nearFrom, nearTo);
        btTransform a = btTransform::getIdentity(), b = btTransform::getIdentity();
        a.setOrigin(nearFrom);
        b.setOrigin(nearTo);
        btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(object), object->getCollisionShape(),
                                        object->getWorldTransform(), again);
        if (again.hasHit()) {
            distance = start + again.m_closestHitFraction;
            point = again.m_hitPointWorld;
            normal = again.m_hitNormalWorld;
        }
    }
    hit.point = gl(point);
    glm::vec3 n = gl(normal);
    if (glm::dot(n, n) > 0.f) n = glm::normalize(n);
    if (glm::dot(n, dir) > 0.f) n = -n;
    hit.normal = n;
    hit.distance = distance;
    hit.collider = bodyOf(object)->collider;
    return true;
}

}  // namespace engine
