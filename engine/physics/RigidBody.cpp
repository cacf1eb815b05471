/*
 * Keeps a rigid body's settings and motion, and passes them to Bullet through body_, which is set
 * while the physics world holds the body. A setting is stored first and then announced with
 * rigidBodyChanged, which gets only this object and so reads the new value from it. Velocities and
 * forces go straight to the Bullet body when there is one; otherwise velocity_, angularVelocity_
 * and pendingForce_ hold them until the body joins.
 */
#include "engine/physics/RigidBody.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {
namespace {
glm::vec3 gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btVector3 bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
}  // namespace

RigidBody::~RigidBody() {
    if (body_)
        if (PhysicsWorld* w = PhysicsWorld::find()) w->rigidBodyDestroyed(*this);
}

// Both directions report through rigidBodyLive. Going live may create the world, while leaving
// uses find() so that teardown never makes a new one.
void RigidBody::onLiveChanged(bool live) {
    if (live) PhysicsWorld::get().rigidBodyLive(*this);
    else if (PhysicsWorld* w = PhysicsWorld::find()) w->rigidBodyLive(*this);
}

void RigidBody::setMass(float mass) {
    // The negated test also refuses NaN, so mass_ stays above zero, as the division in addForce
    // needs.
    if (!(mass > 0.f)) {
        logError("RigidBody on \"" + object().path() + "\": mass " + std::to_string(mass) +
                 " is not positive; the mass stays " + std::to_string(mass_));
        return;
    }
    if (mass == mass_) return;
    mass_ = mass;
    if (body_) PhysicsWorld::get().rigidBodyChanged(*this);
}

void RigidBody::setUseGravity(bool on) {
    if (on == useGravity_) return;
    useGravity_ = on;
    if (body_) PhysicsWorld::get().rigidBodyChanged(*this);
}

void RigidBody::setDrag(float drag) {
    // NaN fails this test too and becomes 0. The correction comes before the equality check, so -1
    // on a body whose drag is already 0 logs but does not disturb the world.
    if (!(drag >= 0.f)) {
        logError("RigidBody on \"" + object().path() + "\": drag " + std::to_string(drag) + " is negative; 0 is used");
        drag = 0.f;
    }
    if (drag == drag_) return;
    drag_ = drag;
    if (body_) PhysicsWorld::get().rigidBodyChanged(*this);
}

void RigidBody::setAngularDrag(float drag) {
    if (!(drag >= 0.f)) {
        logError("RigidBody on \"" + object().path() + "\": angular drag " + std::to_string(drag) +
                 " is negative; 0 is used");
        drag = 0.f;
    }
    if (drag == angularDrag_) return;
    angularDrag_ = drag;
    if (body_) PhysicsWorld::get().rigidBodyChanged(*this);
}

void RigidBody::setKinematic(bool on) {
    if (on == kinematic_) return;
    kinematic_ = on;
    // Stored motion and waiting force are dropped, so values given before the switch do not
    // survive it.
    if (on) velocity_ = angularVelocity_ = pendingForce_ = glm::vec3(0.f);
    if (body_) PhysicsWorld::get().rigidBodyChanged(*this);
}

glm::vec3 RigidBody::velocity() const {
    // Forces and contacts change the velocity inside Bullet during a step, so Bullet's value is
    // preferred and velocity_ is the fallback.
    if (body_ && body_->rigidBody()) return gl(body_->rigidBody()->getLinearVelocity());
    return velocity_;
}

void RigidBody::setVelocity(const glm::vec3& v) {
    // NaN is unequal to itself, so one NaN component is enough to make this true.
    if (v != v) {
        logError("RigidBody on \"" + object().path() + "\": a NaN velocity is ignored");
        return;
    }
    velocity_ = v;
    if (body_ && body_->rigidBody() && body_->dynamic) {
        body_->rigidBody()->setLinearVelocity(bt(v));
        // Bullet does not move a sleeping body, so a new velocity needs the wake-up to take
        // effect.
        body_->rigidBody()->activate(true);
    }
}

glm::vec3 RigidBody::angularVelocity() const {
    if (body_ && body_->rigidBody()) return gl(body_->rigidBody()->getAngularVelocity());
    return angularVelocity_;
}

void RigidBody::setAngularVelocity(const glm::vec3& v) {
    if (v != v) return;
    angularVelocity_ = v;
    if (body_ && body_->rigidBody() && body_->dynamic) {
        body_->rigidBody()->setAngularVelocity(bt(v));
        body_->rigidBody()->activate(true);
    }
}

void RigidBody::addForce(const glm::vec3& force, ForceMode mode) {
    if (force != force) {
        logError("RigidBody on \"" + object().path() + "\": a NaN force is ignored");
        return;
    }
    if (kinematic_) return;
    btRigidBody* b = body_ ? body_->rigidBody() : nullptr;
    if (mode == ForceMode::Impulse) {
        if (b) {
            b->applyCentralImpulse(bt(force));
            b->activate(true);
        } else {
            // With no Bullet body the impulse is turned into velocity here: an impulse of 10 on a
            // mass of 2 adds 5 m/s.
            velocity_ += force / mass_;
        }
        return;
    }
    if (b) {
        b->applyCentralForce(bt(force));  // Bullet clears it after the next step
        b->activate(true);
    } else {
        pendingForce_ += force;
    }
}

bool RigidBody::isSleeping() const {
    // The dynamic flag is tested first because it implies a rigid body, so rigidBody() is not null
    // here.
    return body_ && body_->dynamic && !body_->rigidBody()->isActive();
}

void RigidBody::wakeUp() {
    if (body_ && body_->dynamic) body_->rigidBody()->activate(true);
}

void RigidBody::describe(Fields<RigidBody>& f) {
    f.property("mass", &RigidBody::mass, &RigidBody::setMass);
    f.property("useGravity", &RigidBody::useGravity, &RigidBody::setUseGravity);
    f.property("drag", &RigidBody::drag, &RigidBody::setDrag);
    f.property("angularDrag", &RigidBody::angularDrag, &RigidBody::setAngularDrag);
    f.property("isKinematic", &RigidBody::isKinematic, &RigidBody::setKinematic);
}

}  // namespace engine
