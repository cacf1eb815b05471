/*
 * Tells the physics world about changes of a collider, and turns its shape into world-space
 * triangles. The setters report a change through shapeChanged(), which does nothing while the
 * collider is not live; the world then reads shape() again and makes a new body.
 * appendWorldTriangles() goes another way: it builds a local triangle list from shape() and puts
 * it through the object's transform, without needing a body.
 */
#include "engine/physics/Collider.h"

#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {
namespace {

// Low-poly surfaces of the convex shapes, for the nav mesh build. Triangles are wound so that
// cross(b - a, c - a) points out of the shape.
void addTriangle(std::vector<glm::vec3>& v, std::vector<int>& idx, const glm::vec3& inside, glm::vec3 a, glm::vec3 b,
                 glm::vec3 c) {
    // A negative dot product means the normal points towards `inside`, and swapping two corners
    // flips it. Callers may therefore pass corners in either order, but `inside` must lie within a
    // convex shape.
    if (glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.f - inside) < 0.f) std::swap(b, c);
    const int base = int(v.size());
    v.push_back(a);
    v.push_back(b);
    v.push_back(c);
    idx.insert(idx.end(), {base, base + 1, base + 2});
}

void boxSurface(const glm::vec3& c, const glm::vec3& h, std::vector<glm::vec3>& v, std::vector<int>& idx) {
    // Bits 0, 1 and 2 of the corner number pick the positive side in x, y and z: corner 5 (binary
    // 101) is (+x, -y, +z).
    auto corner = [&](int i) { return c + glm::vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z); };
    // Each face as corner numbers in order around it.
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        addTriangle(v, idx, c, corner(f[0]), corner(f[1]), corner(f[2]));
        addTriangle(v, idx, c, corner(f[0]), corner(f[2]), corner(f[3]));
    }
}

// A capsule of cylinder half-length `half` along `axis` (a sphere when half is 0).
void capsuleSurface(const glm::vec3& c, float r, float half, int axis, std::vector<glm::vec3>& v, std::vector<int>& idx) {
    constexpr int segments = 8, rings = 6;  // rings per whole sphere, split between the caps
    auto along = [axis](float a, float b, float h) {  // (a, b) around the axis, h along it
        glm::vec3 p;
        // The other two axes follow in cyclic order: for axis 1, `a` goes to z and `b` to x.
        p[axis] = h;
        p[(axis + 1) % 3] = a;
        p[(axis + 2) % 3] = b;
        return p;
    };
    std::vector<std::vector<glm::vec3>> rows;
    for (int ring = 0; ring <= rings; ++ring) {
        const float phi = glm::pi<float>() * float(ring) / float(rings);  // 0 at the top pole
        // Rings 0 to 3 belong to the upper cap, 4 to 6 to the lower. With r = 0.5 and half = 0.5,
        // ring 0 lies at 1, ring 3 at 0.5 and ring 6 at -1.
        const float h = std::cos(phi) * r + (ring <= rings / 2 ? half : -half);
        std::vector<glm::vec3> row;
        for (int s = 0; s < segments; ++s) {
            const float th = glm::two_pi<float>() * float(s) / float(segments);
            row.push_back(c + along(std::sin(phi) * r * std::cos(th), std::sin(phi) * r * std::sin(th), h));
        }
        rows.push_back(row);
        // The equator is stored twice, 2 × half apart, and the strip between the copies becomes
        // the cylinder wall.
        if (ring == rings / 2 && half > 0.f) {  // the cylinder's second edge
            for (auto& p : row) p -= along(0, 0, 2 * half);
            rows.push_back(row);
        }
    }
    for (size_t i = 0; i + 1 < rows.size(); ++i)
        for (int s = 0; s < segments; ++s) {
            const int n = (s + 1) % segments;
            const glm::vec3 a = rows[i][s], b = rows[i][n], d = rows[i + 1][s], e = rows[i + 1][n];
            // At a pole the points of a row coincide, so one triangle of each quad has no area and
            // is left out.
            if (glm::distance(a, b) > 1e-6f) addTriangle(v, idx, c, a, b, e);
            if (glm::distance(d, e) > 1e-6f) addTriangle(v, idx, c, a, e, d);
        }
}

}  // namespace

Collider::~Collider() {
    if (body_)
        if (PhysicsWorld* w = PhysicsWorld::find()) w->colliderDestroyed(*this);
}

void Collider::setTrigger(bool trigger) {
    if (trigger_ == trigger) return;
    trigger_ = trigger;
    shapeChanged();
}

void Collider::setCenter(const glm::vec3& center) {
    if (center_ == center) return;
    center_ = center;
    shapeChanged();
}

int Collider::layer() const { return object().layer(); }

void Collider::onLiveChanged(bool live) {
    // Going live may create the world, while leaving uses find() so that teardown does not make a
    // new one. Both make the same call, because the world checks isLive() itself to add or remove
    // the body.
    if (live) PhysicsWorld::get().colliderLive(*this);
    else if (PhysicsWorld* w = PhysicsWorld::find()) w->colliderLive(*this);
}

void Collider::shapeChanged() {
    if (!isLive()) return;
    if (PhysicsWorld* w = PhysicsWorld::find()) w->colliderChanged(*this);
}

float Collider::checkedLength(float value, const char* what) const {
    // NaN fails this test as well, so it is reported and becomes 0.
    if (value >= 0.f) return value;
    reportError(std::string(what) + " " + std::to_string(value) + " is negative or invalid; 0 is used");
    return 0.f;
}

glm::vec3 Collider::checkedSize(const glm::vec3& size) const {
    if (size.x >= 0.f && size.y >= 0.f && size.z >= 0.f) return size;
    reportError("size has a negative or invalid edge; those edges are made 0");
    // Comparing with > 0 also catches NaN: (2, -1, NaN) gives (2, 0, 0).
    return {size.x > 0.f ? size.x : 0.f, size.y > 0.f ? size.y : 0.f, size.z > 0.f ? size.z : 0.f};
}

void Collider::reportError(const std::string& message) const {
    logError(typeName() + " on \"" + object().path() + "\": " + message);
}

void Collider::appendWorldTriangles(std::vector<glm::vec3>& vertices, std::vector<int>& indices) const {
    const ColliderShape s = shape();
    std::vector<glm::vec3> local;
    std::vector<int> idx;
    switch (s.kind) {
    case ColliderShape::Kind::Box: boxSurface(s.center, s.halfExtents, local, idx); break;
    case ColliderShape::Kind::Sphere: capsuleSurface(s.center, s.radius, 0.f, 1, local, idx); break;
    case ColliderShape::Kind::Capsule:
        // Half the height less one cap: height 2 and radius 0.5 give 0.5, while height 0.8 gives
        // 0, a sphere.
        capsuleSurface(s.center, s.radius, std::max(0.f, s.height * 0.5f - s.radius), s.axis, local, idx);
        break;
    case ColliderShape::Kind::Mesh:
        if (s.vertices && s.indices) {
            for (const glm::vec3& p : *s.vertices) local.push_back(s.center + p);
            idx = *s.indices;
        }
        break;
    }
    const glm::mat4 m = transform().localToWorld();
    // Taken before appending, so several colliders can share the caller's lists: after 12 earlier
    // vertices, local index 0 becomes 12.
    const int base = int(vertices.size());
    for (const glm::vec3& p : local) vertices.push_back(glm::vec3(m * glm::vec4(p, 1.f)));
    // A mirroring scale turns the winding inside out; turn it back.
    const bool mirrored = glm::determinant(glm::mat3(m)) < 0.f;
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        indices.push_back(base + idx[i]);
        indices.push_back(base + idx[mirrored ? i + 2 : i + 1]);
        indices.push_back(base + idx[mirrored ? i + 1 : i + 2]);
    }
}

}  // namespace engine
