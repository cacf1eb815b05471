/*
 * Holds a sphere's radius and hands it, unscaled, to the physics side as a ColliderShape.
 */
#include "engine/physics/SphereCollider.h"

#include <string>

namespace engine {

void SphereCollider::setRadius(float radius) {
    radius = checkedLength(radius, "radius");
    // Compared after checkedLength has corrected it, so a refused value that ends up equal to the
    // current radius triggers no shapeChanged.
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
