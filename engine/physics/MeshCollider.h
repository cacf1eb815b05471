#pragma once
// A static triangle mesh collider, meant for ground and scenery (a rigid body on the same
// object treats it as a fixed shape). Content gives either a primitive or its own triangles:
//
//   {"type": "MeshCollider", "primitive": "plane", "size": [200, 0, 200]}
//   {"type": "MeshCollider", "vertices": [[0,0,0], [1,0,0], [0,0,1]], "triangles": [0, 2, 1]}
//
// "plane" is a flat quad of size.x × size.z at the object's origin (y = 0, facing up); "box" is
// the closed surface of a box of `size`. A mesh without triangles takes no part in physics and
// says so in the log.

#include <vector>

#include "engine/physics/Collider.h"

namespace engine {

class MeshCollider final : public Collider {
public:
    enum class Primitive { None, Plane, Box };

    Primitive primitive() const { return primitive_; }
    void      setPrimitive(Primitive p);
    const glm::vec3& size() const { return size_; }  ///< [Unit: m] [Limit: each >= 0] of the primitive
    void      setSize(const glm::vec3& size);
    /// Own triangles (used when the primitive is None): vertices in local space, three indices each.
    const std::vector<glm::vec3>& vertices() const { return vertices_; }
    const std::vector<int>&       triangles() const { return triangles_; }
    void setMesh(std::vector<glm::vec3> vertices, std::vector<int> triangles);

    /// The triangles in use (the primitive's or the own ones); indices checked against vertices.
    size_t triangleCount() const { return meshIndices_.size() / 3; }

    ColliderShape shape() const override;
    static void describe(Fields<MeshCollider>& f);

protected:
    void onFieldsLoaded() override;

private:
    void setVertices(const std::vector<glm::vec3>& v) { vertices_ = v; rebuild(); }
    void setTriangles(const std::vector<int>& t) { triangles_ = t; rebuild(); }
    void rebuild();

    Primitive              primitive_ = Primitive::None;
    glm::vec3              size_{1.f, 0.f, 1.f};
    std::vector<glm::vec3> vertices_;
    std::vector<int>       triangles_;
    std::vector<glm::vec3> meshVertices_;  ///< what the shape uses
    std::vector<int>       meshIndices_;
    int                    badIndices_ = 0;  ///< indices outside the vertex list, left out
};

}  // namespace engine
