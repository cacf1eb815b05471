/*
 * Keeps a box's full edge lengths and turns them into a collider shape on request.
 */
#include "engine/physics/BoxCollider.h"

#include <string>

namespace engine {

void BoxCollider::setSize(const glm::vec3& size) {
    const glm::vec3 s = checkedSize(size);
    // Compared after the check, so input corrected to the current size changes nothing.
    if (s == size_) return;
    size_ = s;
    shapeChanged();
}

ColliderShape BoxCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Box;
    s.center = center();
    s.halfExtents = size_ * 0.5f;
    return s;
}

void BoxCollider::describe(Fields<BoxCollider>& f) {
    describeBase(f);
    f.property("size", &BoxCollider::size, &BoxCollider::setSize);
}

}  // namespace engine
