#pragma once
// A box collider: an oriented box centred on the object's origin plus `center`.

#include "engine/physics/Collider.h"

namespace engine {

class BoxCollider final : public Collider {
public:
    const glm::vec3& size() const { return size_; }  ///< [Unit: m] [Limit: each >= 0] full edge lengths
    void setSize(const glm::vec3& size);              ///< negative edges: error line, made 0

    ColliderShape shape() const override;
    static void describe(Fields<BoxCollider>& f);

private:
    glm::vec3 size_{1.f};
};

}  // namespace engine
