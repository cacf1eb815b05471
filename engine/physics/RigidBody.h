#pragma once
// A rigid body: the object moves under gravity, forces and contacts (dynamic), or only where
// code puts it while still pushing dynamic bodies away (kinematic). Its shape is the first
// enabled collider on the same object; without one it is a point mass that touches nothing.
//
// Each physics step a dynamic body writes its pose back to its object's transform; moving the
// transform by code places the body there (its velocity is kept). Fast bodies (faster than
// about half their smallest size per step) are swept, so they cannot pass through a collider
// or trigger within one step without a contact.
//
// A dynamic body that has stayed nearly still for a moment sleeps: it stays where it is and
// costs almost nothing until a force, an impulse, a velocity or a move given by code, or an
// awake dynamic or kinematic body that touches it wakes it again. (A collider without a rigid
// body, moved by code, does not wake it: give a moving pusher a kinematic rigid body.)
//
// Forces: ForceMode::Force acts over the next physics step (velocity change = force × step /
// mass); ForceMode::Impulse changes the velocity at once by impulse / mass. Values given while
// the body is not in the world are applied when it joins.

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {

class PhysicsBody;

enum class ForceMode { Force, Impulse };

class RigidBody final : public Component {
public:
    ~RigidBody() override;

    float mass() const { return mass_; }                ///< [Unit: kg] [Limit: > 0]
    void  setMass(float mass);                           ///< <= 0: error line, mass kept
    bool  useGravity() const { return useGravity_; }
    void  setUseGravity(bool on);
    float drag() const { return drag_; }                 ///< [Unit: 1/s] [Limit: >= 0] linear drag
    void  setDrag(float drag);                           ///< negative: error line, made 0
    float angularDrag() const { return angularDrag_; }   ///< [Unit: 1/s] [Limit: >= 0]
    void  setAngularDrag(float drag);
    bool  isKinematic() const { return kinematic_; }
    void  setKinematic(bool on);                         ///< a kinematic body stops at once

    glm::vec3 velocity() const;                          ///< [Unit: m/s]
    void      setVelocity(const glm::vec3& velocity);
    glm::vec3 angularVelocity() const;                   ///< [Unit: rad/s]
    void      setAngularVelocity(const glm::vec3& velocity);
    /// [Unit: N, or N·s for an impulse] Ignored by kinematic bodies.
    void addForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    /// A dynamic body in the world that has come to rest (see above); false for a kinematic one.
    bool isSleeping() const;
    void wakeUp();                                       ///< no effect on a kinematic body

    static void describe(Fields<RigidBody>& f);

protected:
    void onLiveChanged(bool live) override;

private:
    friend class PhysicsWorld;
    float     mass_ = 1.f;
    bool      useGravity_ = true;
    float     drag_ = 0.f;
    float     angularDrag_ = 0.05f;
    bool      kinematic_ = false;
    glm::vec3 velocity_{0.f};         ///< kept while not in the world
    glm::vec3 angularVelocity_{0.f};
    glm::vec3 pendingForce_{0.f};     ///< ForceMode::Force given while not in the world
    PhysicsBody* body_ = nullptr;     ///< owned by the physics world while the body is in it
};

}  // namespace engine
