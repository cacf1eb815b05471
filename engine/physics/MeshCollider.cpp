/*
 * Derives the triangles a mesh collider uses from either a primitive and its size or its own
 * lists. Every source goes through rebuild(), which fills meshVertices_ and meshIndices_, and
 * shape() hands out pointers to those two. setMesh() and onFieldsLoaded() also log what is wrong
 * with own triangles.
 */
#include "engine/physics/MeshCollider.h"

#include <string>

namespace engine {

void MeshCollider::setPrimitive(Primitive p) {
    if (p == primitive_) return;
    primitive_ = p;
    rebuild();
}

void MeshCollider::setSize(const glm::vec3& size) {
    const glm::vec3 s = checkedSize(size);
    if (s == size_) return;
    size_ = s;
    rebuild();
}

void MeshCollider::setMesh(std::vector<glm::vec3> vertices, std::vector<int> triangles) {
    vertices_ = std::move(vertices);
    triangles_ = std::move(triangles);
    onFieldsLoaded();  // rebuilds, and reports what is wrong with the triangles
}

void MeshCollider::onFieldsLoaded() {
    rebuild();
    // A set primitive leaves the own lists unused, so their errors are not reported.
    if (primitive_ != Primitive::None) return;
    if (triangles_.size() % 3 != 0)
        reportError("the triangle list holds " + std::to_string(triangles_.size()) +
                    " indices, not a multiple of 3; the last ones are left out");
    if (badIndices_ > 0)
        reportError(std::to_string(badIndices_) + " triangles name vertices outside the list of " +
                    std::to_string(vertices_.size()) + "; they are left out");
}

void MeshCollider::rebuild() {
    meshVertices_.clear();
    meshIndices_.clear();
    badIndices_ = 0;
    const glm::vec3 h = size_ * 0.5f;
    if (primitive_ == Primitive::Plane) {
        // Facing up: cross(b - a, c - a) points along +Y.
        meshVertices_ = {{-h.x, 0, -h.z}, {h.x, 0, -h.z}, {h.x, 0, h.z}, {-h.x, 0, h.z}};
        meshIndices_ = {0, 3, 2, 0, 2, 1};
    } else if (primitive_ == Primitive::Box) {
        for (int i = 0; i < 8; ++i)
            meshVertices_.push_back({i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z});
        // Two triangles per face, wound outward.
        meshIndices_ = {0, 2, 3, 0, 3, 1,  4, 5, 7, 4, 7, 6,  0, 1, 5, 0, 5, 4,
                        2, 6, 7, 2, 7, 3,  0, 4, 6, 0, 6, 2,  1, 3, 7, 1, 7, 5};
    } else {
        meshVertices_ = vertices_;
        const int n = int(vertices_.size());
        // The bound drops an incomplete last triangle: 7 indices give two triangles.
        for (size_t i = 0; i + 2 < triangles_.size(); i += 3) {
            const int a = triangles_[i], b = triangles_[i + 1], c = triangles_[i + 2];
            // One bad index drops the whole triangle, so badIndices_ counts triangles. Building
            // the physics shape indexes the vertices without a check and relies on this.
            if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) {
                ++badIndices_;
                continue;
            }
            meshIndices_.insert(meshIndices_.end(), {a, b, c});
        }
    }
    // Must come last: the world may read the lists through shape() during this call.
    shapeChanged();
}

ColliderShape MeshCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Mesh;
    s.center = center();
    // These point into this collider, so they are valid only while it lives, and the next
    // rebuild() changes what they show.
    s.vertices = &meshVertices_;
    s.indices = &meshIndices_;
    s.flatRectangle = primitive_ == Primitive::Plane;
    s.halfExtents = size_ * 0.5f;
    return s;
}

void MeshCollider::describe(Fields<MeshCollider>& f) {
    describeBase(f);
    // Bound to the member and not to setPrimitive(), so a loaded value takes effect through the
    // rebuild in onFieldsLoaded().
    f.enumField("primitive", &MeshCollider::primitive_,
                {{"none", Primitive::None}, {"plane", Primitive::Plane}, {"box", Primitive::Box}});
    f.property("size", &MeshCollider::size, &MeshCollider::setSize);
    f.property("vertices", &MeshCollider::vertices, &MeshCollider::setVertices);
    f.property("triangles", &MeshCollider::triangles, &MeshCollider::setTriangles);
}

}  // namespace engine
