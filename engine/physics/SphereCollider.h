#pragma once
// A sphere collider. Under a non-uniform scale the largest axis scale sizes the sphere.

#include "engine/physics/Collider.h"

namespace engine {

class SphereCollider final : public Collider {
public:
    float radius() const { return radius_; }  ///< [Unit: m] [Limit: >= 0]
    void  setRadius(float radius);             ///< a negative radius: error line, made 0

    ColliderShape shape() const override;
    static void describe(Fields<SphereCollider>& f);

private:
    float radius_ = 0.5f;
};

}  // namespace engine
