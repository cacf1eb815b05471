#include "engine/physics/SphereCollider.h"

#include <string>

namespace engine {

void SphereCollider::setRadius(float radius) {
    if (!(radius >= 0.f)) {
        reportError("radius " + std::to_string(radius) + " is negative or invalid; 0 is used");
        radius = 0.f;
    }
    if (radius == radius_) return;
    radius_ = radius;
    shapeChanged();
}

ColliderShape SphereCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Sphere;
    s.center = center();
    s.radius = radius_;
    return s;
}

void SphereCollider::describe(Fields<SphereCollider>& f) {
    describeBase(f);
    f.property("radius", &SphereCollider::radius, &SphereCollider::setRadius);
}

}  // namespace engine
