/*
 * Generates the built-in meshes from code. makePrimitive() looks a name up in the table from
 * makers(), runs its generator on an empty mesh, computes the bounds and hangs any coarser
 * versions below it as a lowDetail chain. The generators append through three helpers, for
 * surfaces of revolution, flat polygons and height grids, or write vertices directly. All wind
 * triangles so that the cross product of their edges, in index order, points along the surface
 * normal; new shapes must do the same.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;
// Source of mesh ids; the first mesh gets 1. The counter is not atomic, so meshes must not be
// constructed on several threads at once.
uint64_t meshCounter = 0;

// One ring of a surface of revolution. A hard edge is two points at the same place with different
// normals.
struct ProfilePoint {
    float     radius;  ///< distance from the Y axis
    float     y;
    glm::vec2 normal;  ///< (outward, up) in the profile plane
};

// A surface of revolution about Y. The profile runs from the top down the outside to the bottom;
// quads between two profile points at the same place (a hard edge) are skipped.
void addRevolution(Mesh& m, const std::vector<ProfilePoint>& profile, int segments) {
    // Indices are offset by the vertices already present, so shapes can be appended to one mesh.
    const uint32_t base = uint32_t(m.vertices.size());
    const int rows = int(profile.size());
    std::vector<float> arc(rows, 0.f);
    for (int i = 1; i < rows; ++i)
        arc[i] = arc[i - 1] + glm::length(glm::vec2(profile[i].radius - profile[i - 1].radius, profile[i].y - profile[i - 1].y));
    // Texture v follows distance along the profile, so uneven rows do not stretch it. The
    // cylinder's arc is 0.5 + 2 + 0.5 = 3, putting its top rim at v = 1 - 0.5/3 = 0.83. The floor
    // avoids dividing by zero.
    const float total = std::max(arc.back(), 1e-6f);
    for (int i = 0; i < rows; ++i) {
        // The first column is repeated at the end so that u can reach 1 at the seam: 16 segments
        // make 17 columns.
        for (int j = 0; j <= segments; ++j) {
            const float phi = 2.f * kPi * float(j) / float(segments);
            const float c = std::cos(phi), s = std::sin(phi);
            Vertex v;
            v.position = {profile[i].radius * c, profile[i].y, profile[i].radius * s};
            v.normal = glm::normalize(glm::vec3(profile[i].normal.x * c, profile[i].normal.y, profile[i].normal.x * s));
            v.uv = {float(j) / float(segments), 1.f - arc[i] / total};
            m.vertices.push_back(v);
        }
    }
    const uint32_t stride = uint32_t(segments + 1);
    for (int i = 0; i + 1 < rows; ++i) {
        // Exact comparison is enough where both points of a hard edge are written with the same
        // literals.
        const bool samePlace = profile[i].radius == profile[i + 1].radius && profile[i].y == profile[i + 1].y;
        if (samePlace) continue;
        for (int j = 0; j < segments; ++j) {
            const uint32_t a = base + uint32_t(i) * stride + uint32_t(j);
            const uint32_t b = a + stride, c = a + 1, d = b + 1;
            // At a pole one triangle of each quad has two corners on the same point and is
            // dropped. The 16 by 10 sphere thus has 16 + 8 * 32 + 16 = 288 triangles.
            if (profile[i].radius > 0.f) m.indices.insert(m.indices.end(), {a, c, b});
            if (profile[i + 1].radius > 0.f) m.indices.insert(m.indices.end(), {b, c, d});
        }
    }
}

// A flat convex polygon, wound to face along `normal`.
void addPolygon(Mesh& m, const std::vector<glm::vec3>& points, const glm::vec3& normal,
                const std::vector<glm::vec2>& uvs = {}) {
    const uint32_t base = uint32_t(m.vertices.size());
    for (size_t i = 0; i < points.size(); ++i)
        m.vertices.push_back({points[i], normal, i < uvs.size() ? uvs[i] : glm::vec2(0.f)});
    // Callers may list the corners in either direction. The first three must exist and not lie on
    // one line, or the test cannot tell which way the polygon faces.
    const bool flip = glm::dot(glm::cross(points[1] - points[0], points[2] - points[0]), normal) < 0.f;
    // A fan around the first corner, giving two triangles fewer than there are corners; this is
    // why the polygon must be convex.
    for (uint32_t i = 1; i + 1 < points.size(); ++i) {
        if (flip) m.indices.insert(m.indices.end(), {base, base + i + 1, base + i});
        else m.indices.insert(m.indices.end(), {base, base + i, base + i + 1});
    }
}

// A grid on XZ facing +Y with heights from `height`.
void addGrid(Mesh& m, float size, int cells, const std::function<float(float, float)>& height) {
    const uint32_t base = uint32_t(m.vertices.size());
    const float step = size / float(cells);
    auto at = [&](float x, float z) { return glm::vec3(x, height(x, z), z); };
    for (int i = 0; i <= cells; ++i) {
        for (int j = 0; j <= cells; ++j) {
            const float x = -size * 0.5f + float(j) * step, z = -size * 0.5f + float(i) * step;
            const float e = step * 0.5f;
            // The slope is measured half a cell to each side, so height is also called slightly
            // outside the grid at its border and must give sensible values there.
            const glm::vec3 n = glm::normalize(glm::cross(at(x, z + e) - at(x, z - e), at(x + e, z) - at(x - e, z)));
            // Texture coordinates advance by 1 every 10 units whatever the grid size: the plane
            // spans 0 to 1, the terrain 0 to 4.
            m.vertices.push_back({at(x, z), n, {float(j) / float(cells) * size / 10.f, float(i) / float(cells) * size / 10.f}});
        }
    }
    const uint32_t stride = uint32_t(cells + 1);
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            const uint32_t a = base + uint32_t(i) * stride + uint32_t(j), b = a + 1, c = a + stride, d = c + 1;
            m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
        }
}

void makeCube(Mesh& m) {
    const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a) {
        // Opposite faces share the same u and v axes, so one of each pair arrives wound backwards
        // and addPolygon() turns it round. Faces share no vertices, which keeps the normals flat:
        // 24 vertices in all.
        for (float sign : {1.f, -1.f}) {
            const glm::vec3 n = axes[a] * sign;
            const glm::vec3 u = axes[(a + 1) % 3] * 0.5f, v = axes[(a + 2) % 3] * 0.5f;
            const glm::vec3 c = n * 0.5f;
            addPolygon(m, {c - u - v, c + u - v, c + u + v, c - u + v}, n, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        }
    }
}

void makeSphere(Mesh& m, int segments, int rings) {
    std::vector<ProfilePoint> p;
    for (int i = 0; i <= rings; ++i) {
        const float t = kPi * float(i) / float(rings);
        p.push_back({0.5f * std::sin(t), 0.5f * std::cos(t), {std::sin(t), std::cos(t)}});
    }
    // Rounding can leave the sine at a pole slightly off zero. An exact 0 closes the surface and
    // lets addRevolution() drop the collapsed triangles.
    p.front().radius = 0.f;
    p.back().radius = 0.f;
    addRevolution(m, p, segments);
}

void makeCapsule(Mesh& m, int segments, int capRings) {
    std::vector<ProfilePoint> p;
    for (int i = 0; i <= capRings; ++i) {
        const float t = 0.5f * kPi * float(i) / float(capRings);
        p.push_back({0.5f * std::sin(t), 0.5f + 0.5f * std::cos(t), {std::sin(t), std::cos(t)}});
    }
    // Starts at the equator again, now at y = -0.5. The upper cap ended at y = 0.5, so the band
    // between the two equators becomes the straight wall, and the capsule is 2 high.
    for (int i = 0; i <= capRings; ++i) {
        const float t = 0.5f * kPi + 0.5f * kPi * float(i) / float(capRings);
        p.push_back({0.5f * std::sin(t), -0.5f + 0.5f * std::cos(t), {std::sin(t), std::cos(t)}});
    }
    p.front().radius = 0.f;
    p.back().radius = 0.f;
    addRevolution(m, p, segments);
}

// Each rim is listed twice, with the cap's normal and then the wall's, so the edge shades sharply.
// The radius is 0.5 and the height 2.
void makeCylinder(Mesh& m, int segments) {
    addRevolution(m,
                  {{0.f, 1.f, {0, 1}}, {0.5f, 1.f, {0, 1}}, {0.5f, 1.f, {1, 0}}, {0.5f, -1.f, {1, 0}},
                   {0.5f, -1.f, {0, -1}}, {0.f, -1.f, {0, -1}}},
                  segments);
}

void makeCone(Mesh& m, int segments) {
    // Perpendicular to the side, which runs 0.5 outward while dropping 1: (1, 0.5) · (0.5, -1) =
    // 0.
    const glm::vec2 side = glm::normalize(glm::vec2(1.f, 0.5f));
    // The tip is a tiny ring so that its normals follow the side of the cone.
    addRevolution(m,
                  {{0.0001f, 0.5f, side}, {0.5f, -0.5f, side}, {0.5f, -0.5f, {0, -1}}, {0.f, -0.5f, {0, -1}}},
                  segments);
}

void makeDisc(Mesh& m, int segments) {
    const uint32_t centre = uint32_t(m.vertices.size());
    m.vertices.push_back({{0, 0, 0}, {0, 1, 0}, {0.5f, 0.5f}});
    for (int j = 0; j <= segments; ++j) {
        const float phi = 2.f * kPi * float(j) / float(segments);
        m.vertices.push_back({{5.f * std::cos(phi), 0, 5.f * std::sin(phi)}, {0, 1, 0},
                              {0.5f + 0.5f * std::cos(phi), 0.5f + 0.5f * std::sin(phi)}});
    }
    // Ring vertices start at centre + 1. The later one comes first so that the disc faces +Y, and
    // the repeated last ring vertex saves wrapping the index.
    for (int j = 0; j < segments; ++j) m.indices.insert(m.indices.end(), {centre, centre + 2 + uint32_t(j), centre + 1 + uint32_t(j)});
}

// A wedge rising towards +Z. No texture coordinates are passed, so every corner gets (0, 0).
void makeRamp(Mesh& m) {
    const float h = 0.5f;
    const glm::vec3 fl(-h, -h, -h), fr(h, -h, -h), bl(-h, -h, h), br(h, -h, h), tl(-h, h, h), tr(h, h, h);
    addPolygon(m, {fl, fr, br, bl}, {0, -1, 0});
    addPolygon(m, {bl, br, tr, tl}, {0, 0, 1});
    addPolygon(m, {fl, fr, tr, tl}, glm::normalize(glm::vec3(0, 1, -1)));
    addPolygon(m, {fl, bl, tl}, {-1, 0, 0});
    addPolygon(m, {fr, br, tr}, {1, 0, 0});
}

using Maker = std::function<void(Mesh&)>;
struct Primitive {
    std::string        name;
    Maker              make;
    std::vector<Maker> coarser;  ///< ever coarser versions, each the next one's `lowDetail`
};
const std::vector<Primitive>& makers() {
    // Built once, on first use; its order is also the order of primitiveNames().
    static const std::vector<Primitive> list = {
        {"cube", makeCube, {}},
        {"sphere", [](Mesh& m) { makeSphere(m, 16, 10); },
         {[](Mesh& m) { makeSphere(m, 8, 6); }, [](Mesh& m) { makeSphere(m, 6, 4); }}},
        {"capsule", [](Mesh& m) { makeCapsule(m, 16, 4); },
         {[](Mesh& m) { makeCapsule(m, 8, 2); }, [](Mesh& m) { makeCapsule(m, 6, 1); }}},
        {"cylinder", [](Mesh& m) { makeCylinder(m, 16); },
         {[](Mesh& m) { makeCylinder(m, 8); }, [](Mesh& m) { makeCylinder(m, 5); }}},
        {"cone", [](Mesh& m) { makeCone(m, 16); }, {[](Mesh& m) { makeCone(m, 8); }, [](Mesh& m) { makeCone(m, 5); }}},
        {"plane", [](Mesh& m) { addGrid(m, 10.f, 10, [](float, float) { return 0.f; }); }, {}},
        {"quad", [](Mesh& m) {
             // Visible from the -Z side: these corners wind towards +Z, so addPolygon() reverses
             // them.
             addPolygon(m, {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}}, {0, 0, -1},
                        {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
         }, {}},
        {"disc", [](Mesh& m) { makeDisc(m, 48); }, {}},
        {"ramp", makeRamp, {}},
        {"terrain", [](Mesh& m) {
             addGrid(m, 40.f, 40, [](float x, float z) {
                 // Gentle hills that stay flat near the middle, where the armies stand.
                 const float r = std::min(1.f, std::sqrt(x * x + z * z) / 20.f);
                 // Heights stay between 0 and 0.6. Ten units from the middle r is 0.5, so the
                 // hills reach at most 0.6 * 0.25 = 0.15 there.
                 return 0.6f * r * r * (0.5f + 0.5f * std::sin(x * 0.31f) * std::cos(z * 0.27f));
             });
         }, {}},
    };
    return list;
}

}  // namespace

Mesh::Mesh() : id_(++meshCounter) {}

// Stores the box as centre and half extents. Nothing here tracks vertex edits, so call it again
// after changing them.
void Mesh::updateBounds() {
    if (vertices.empty()) {
        bounds_ = {};
        return;
    }
    // Starting from a real vertex, not zero, keeps the origin out of the box of a mesh that lies
    // away from it.
    glm::vec3 lo(vertices[0].position), hi(lo);
    for (const Vertex& v : vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    bounds_ = {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

const std::vector<std::string>& Mesh::primitiveNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& p : makers()) n.push_back(p.name);
        return n;
    }();
    return names;
}

// Every call builds a new mesh, so callers can edit the result without affecting others. Names
// must match exactly; an unknown one gives null.
std::shared_ptr<Mesh> Mesh::makePrimitive(std::string_view name) {
    for (const auto& p : makers()) {
        if (p.name != name) continue;
        auto mesh = std::make_shared<Mesh>();
        p.make(*mesh);
        mesh->updateBounds();
        Mesh* finer = mesh.get();
        // Each pass hangs the next version under the previous one: the sphere goes from 16 by 10
        // to 8 by 6 to 6 by 4. The raw pointer stays valid because the chain is owned from mesh
        // downwards.
        for (const Maker& coarse : p.coarser) {
            finer->lowDetail = std::make_shared<Mesh>();
            coarse(*finer->lowDetail);
            finer->lowDetail->updateBounds();
            finer = finer->lowDetail.get();
        }
        return mesh;
    }
    return nullptr;
}

// error is written only on failure, so test the returned pointer and not the text.
std::shared_ptr<Mesh> Mesh::loadAsset(std::string_view name, std::string& error) {
    auto mesh = makePrimitive(name);
    if (!mesh) {
        std::string list;
        for (const auto& n : primitiveNames()) list += (list.empty() ? "" : ", ") + n;
        error = "unknown mesh \"" + std::string(name) + "\" (the meshes are: " + list + ")";
    }
    return mesh;
}

}  // namespace engine
