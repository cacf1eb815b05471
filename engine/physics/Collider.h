#pragma once
// The base of the collider components: a shape on a scene object that takes part in contacts,
// triggers and ray casts while it is enabled on an active object of the running scene.
//
// The collider follows its object's transform (position, rotation and scale, also when code
// moves the object or an ancestor); its layer is the object's layer. A trigger takes part in
// trigger contacts and is skipped by the default ray cast; a solid collider blocks rigid bodies.
// When a `RigidBody` is on the same object, the first enabled collider there is that body's
// shape; further colliders on the object follow the transform as static shapes.

#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {

class PhysicsBody;

/// The geometry of a collider in its object's local space, before the object's scale.
struct ColliderShape {
    enum class Kind { Box, Sphere, Capsule, Mesh };
    Kind      kind = Kind::Box;
    glm::vec3 center{0.f};                      ///< [Unit: m] offset from the object's origin
    glm::vec3 halfExtents{0.5f};                ///< [Unit: m] boxes
    float     radius = 0.5f;                    ///< [Unit: m] spheres and capsules
    float     height = 2.f;                     ///< [Unit: m] capsules, caps included
    int       axis = 1;                         ///< capsules: 0 = X, 1 = Y, 2 = Z
    const std::vector<glm::vec3>* vertices = nullptr;  ///< meshes
    const std::vector<int>*       indices = nullptr;   ///< meshes: three per triangle
    /// Meshes: the triangles are one flat rectangle of halfExtents.x × halfExtents.z in the local
    /// XZ plane through the centre (the plane primitive), which physics may treat as a thin box.
    bool flatRectangle = false;
};

class Collider : public Component {
public:
    ~Collider() override;

    bool isTrigger() const { return trigger_; }
    void setTrigger(bool trigger);
    const glm::vec3& center() const { return center_; }  ///< [Unit: m] local offset of the shape
    void setCenter(const glm::vec3& center);
    int  layer() const;  ///< the object's layer, 0 … 31

    /// The shape as the physics world builds it.
    virtual ColliderShape shape() const = 0;
    /// Appends the collider's surface in world space (the nav mesh build reads it).
    void appendWorldTriangles(std::vector<glm::vec3>& vertices, std::vector<int>& indices) const;
    /// In the physics world now (live and with a usable shape).
    bool inWorld() const { return body_ != nullptr; }

    /// The fields every collider type registers (its own `describe` calls this first).
    template <class T> static void describeBase(Fields<T>& f) {
        f.property("isTrigger", &Collider::isTrigger, &Collider::setTrigger);
        f.property("center", &Collider::center, &Collider::setCenter);
    }

protected:
    void onLiveChanged(bool live) override;
    /// Subclasses call this when their shape changes, so a live collider is rebuilt.
    void shapeChanged();
    /// Writes an error line naming the object: "SphereCollider on "Arrow": …".
    void reportError(const std::string& message) const;
    /// `value` when it is a length (>= 0); else 0, with an error line naming `what`.
    float checkedLength(float value, const char* what) const;
    /// `size` with each negative or invalid edge made 0, with an error line.
    glm::vec3 checkedSize(const glm::vec3& size) const;

private:
    friend class PhysicsWorld;
    bool         trigger_ = false;
    glm::vec3    center_{0.f};
    PhysicsBody* body_ = nullptr;  ///< owned by the physics world while the collider is in it
};

}  // namespace engine
