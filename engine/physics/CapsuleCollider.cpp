/*
 * Holds the three measures of a capsule and passes them on as a shape. A setter checks its value,
 * returns early when nothing changes, and otherwise stores it and calls shapeChanged(), so a live
 * collider is rebuilt from shape().
 */
#include "engine/physics/CapsuleCollider.h"

#include <string>

namespace engine {

void CapsuleCollider::setRadius(float radius) {
    // Checked before the comparison, so -1 on a radius already 0 logs an error but causes no
    // rebuild.
    radius = checkedLength(radius, "radius");
    if (radius == radius_) return;
    radius_ = radius;
    shapeChanged();
}

void CapsuleCollider::setHeight(float height) {
    height = checkedLength(height, "height");
    if (height == height_) return;
    height_ = height;
    shapeChanged();
}

void CapsuleCollider::setDirection(int axis) {
    if (axis < 0 || axis > 2) {
        reportError("direction " + std::to_string(axis) + " is not an axis (0 = X, 1 = Y, 2 = Z); kept " +
                    std::to_string(direction_));
        return;
    }
    if (axis == direction_) return;
    direction_ = axis;
    shapeChanged();
}

ColliderShape CapsuleCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Capsule;
    s.center = center();
    s.radius = radius_;
    // Passed on even below 2 × radius; the code that builds from the shape clamps the cylinder at
    // 0.
    s.height = height_;
    s.axis = direction_;
    return s;
}

void CapsuleCollider::describe(Fields<CapsuleCollider>& f) {
    describeBase(f);
    f.property("radius", &CapsuleCollider::radius, &CapsuleCollider::setRadius);
    f.property("height", &CapsuleCollider::height, &CapsuleCollider::setHeight);
    f.property("direction", &CapsuleCollider::direction, &CapsuleCollider::setDirection);
}

}  // namespace engine
