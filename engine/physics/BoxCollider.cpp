#include "engine/physics/BoxCollider.h"

#include <string>

namespace engine {

void BoxCollider::setSize(const glm::vec3& size) {
    glm::vec3 s = size;
    if (s.x < 0.f || s.y < 0.f || s.z < 0.f || s != s) {
        reportError("size has a negative or invalid edge; those edges are made 0");
        s = glm::vec3(s.x > 0.f ? s.x : 0.f, s.y > 0.f ? s.y : 0.f, s.z > 0.f ? s.z : 0.f);
    }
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
