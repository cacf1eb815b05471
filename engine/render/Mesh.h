#pragma once
// Triangle meshes: the primitives by name (cube, sphere, capsule, cylinder, cone, plane, quad and
// the ground shapes disc, ramp and terrain) and meshes built in code. A mesh is plain CPU data and
// exists in headless runs; the renderer uploads it on first draw.
//
// Winding: seen from outside, cross(b - a, c - a) points along the face's outward normal.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Assets.h"

namespace engine {

struct Vertex {
    glm::vec3 position{0.f};  ///< [Unit: m] in the mesh's own space
    glm::vec3 normal{0.f, 1.f, 0.f};
    glm::vec2 uv{0.f};
};

/// An axis-aligned box: centre and half sizes.
struct Bounds {
    glm::vec3 center{0.f};
    glm::vec3 extents{0.f};  ///< [Unit: m] [Limit: >= 0] half size per axis
    float radius() const { return glm::length(extents); }
};

class Mesh : public Asset {
public:
    std::vector<Vertex>   vertices;
    std::vector<uint32_t> indices;  ///< three per triangle
    /// A coarser version of the same shape (which may have its own), drawn where the mesh covers
    /// few pixels and into the shadow maps; null: none. The round primitives have two levels.
    std::shared_ptr<Mesh> lowDetail;

    /// Recomputes `bounds()` from the vertices (call after changing them).
    void updateBounds();
    const Bounds& bounds() const { return bounds_; }
    size_t   triangleCount() const { return indices.size() / 3; }
    uint64_t id() const { return id_; }  ///< unique per mesh made in this run

    /// The names of the primitives, in a fixed order.
    static const std::vector<std::string>& primitiveNames();
    /// A new copy of a primitive mesh by name; null for an unknown name.
    static std::shared_ptr<Mesh> makePrimitive(std::string_view name);
    /// Shared primitive by name (through the asset cache); null with `error` for an unknown name.
    static std::shared_ptr<Mesh> loadAsset(std::string_view name, std::string& error);

    Mesh();

private:
    Bounds   bounds_;
    uint64_t id_;
};

}  // namespace engine

/* Sizes of the primitives (metres, centred on the origin unless said):
 *   cube      1 × 1 × 1
 *   sphere    diameter 1
 *   capsule   height 2 along Y, radius 0.5
 *   cylinder  height 2 along Y, radius 0.5
 *   cone      height 1 along Y (base at y = -0.5, tip at +0.5), base radius 0.5
 *   plane     10 × 10 on XZ, facing +Y
 *   quad      1 × 1 on XY, facing -Z (toward a camera that looks along +Z)
 *   disc      diameter 10 on XZ, facing +Y (a round ground)
 *   ramp      1 × 1 × 1 wedge rising toward +Z (a slope of 45 degrees)
 *   terrain   40 × 40 on XZ, facing +Y, with gentle hills of at most 0.6 m
 */
