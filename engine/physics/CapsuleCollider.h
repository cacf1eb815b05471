#pragma once
// A capsule collider (the usual shape of a unit): a cylinder with half-sphere caps along one
// local axis. `height` counts the caps; a height below twice the radius gives a sphere.

#include "engine/physics/Collider.h"

namespace engine {

class CapsuleCollider final : public Collider {
public:
    float radius() const { return radius_; }        ///< [Unit: m] [Limit: >= 0]
    void  setRadius(float radius);                   ///< a negative radius: error line, made 0
    float height() const { return height_; }         ///< [Unit: m] [Limit: >= 0] caps included
    void  setHeight(float height);                   ///< a negative height: error line, made 0
    int   direction() const { return direction_; }   ///< axis: 0 = X, 1 = Y, 2 = Z
    void  setDirection(int axis);                    ///< outside 0 … 2: error line, kept

    ColliderShape shape() const override;
    static void describe(Fields<CapsuleCollider>& f);

private:
    float radius_ = 0.5f;
    float height_ = 2.f;
    int   direction_ = 1;
};

}  // namespace engine
