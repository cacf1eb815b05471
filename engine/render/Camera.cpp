/*
 * Builds view and projection matrices from an object's transform and maps between screen pixels
 * and world points. A camera joins a shared, unlocked list when constructed and leaves it when
 * destroyed, and main() searches that list. Both pixel-to-world queries go through cameraRay(),
 * while worldToScreenPoint() does the same arithmetic backwards, so the angle clamp and pixel
 * mapping must stay equal in the two.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Screen.h"

namespace engine {

void Camera::describe(Fields<Camera>& f) {
    f.field("fieldOfView", &Camera::fieldOfView).field("nearClip", &Camera::nearClip);
    f.field("farClip", &Camera::farClip).field("isMain", &Camera::isMain);
    f.field("background", &Camera::background).field("depth", &Camera::depth);
}

namespace {
// Every camera that exists (templates and those being built included); a scene has a handful.
std::vector<Camera*>& allCameras() {
    static std::vector<Camera*> cameras;
    return cameras;
}
}  // namespace

Camera::Camera() { allCameras().push_back(this); }
Camera::~Camera() {
    auto& all = allCameras();
    // Swapping in the last entry changes the list's order, which is harmless because main()
    // compares serials and not positions.
    if (auto it = std::find(all.begin(), all.end(), this); it != all.end()) {
        *it = all.back();
        all.pop_back();
    }
}

// The same answer as a search of the running cameras in creation order: of those on a running,
// active object that are enabled and marked as main, the one made first (lowest serial).
Camera* Camera::main() {
    if (!Engine::exists()) return nullptr;
    Camera* best = nullptr;
    for (Camera* c : allCameras()) {
        // A serial of 0 would win every lowest-serial comparison, so it has to be skipped here.
        if (!c->isMain || !c->enabled() || c->serial() == 0) continue;
        const Object& o = c->object();
        if (!o.isRunning() || !o.activeInHierarchy()) continue;
        if (!best || c->serial() < best->serial()) best = c;
    }
    return best;
}

float Camera::aspect() const { return Screen::aspect(); }

glm::mat4 Camera::view() const {
    // Our world is left-handed (+Z forward); GL's view space looks down -Z, so flip Z.
    const Transform& t = transform();
    // Scale is left out on purpose: a scaled object must not stretch what its camera sees.
    const glm::mat4 world = glm::translate(glm::mat4(1.f), t.position()) * glm::mat4_cast(t.rotation());
    return glm::scale(glm::mat4(1.f), glm::vec3(1, 1, -1)) * glm::inverse(world);
}

glm::mat4 Camera::projection() const { return projection(aspect()); }

glm::mat4 Camera::projection(float a) const {
    const float fov = std::clamp(fieldOfView, 1.f, 179.f);
    const float n = std::max(nearClip, 1e-4f);
    // Equal clip distances would divide by zero in the matrix, so far is pushed past near.
    const float f = std::max(farClip, n + 1e-3f);
    return glm::perspective(glm::radians(fov), a, n, f);
}

Ray cameraRay(const glm::vec3& position, const glm::quat& rotation, float fieldOfViewDeg, float aspect,
              const glm::vec2& screenPoint, const glm::vec2& screenSize) {
    const float halfHeight = std::tan(glm::radians(std::clamp(fieldOfViewDeg, 1.f, 179.f)) * 0.5f);
    // A screen of zero size would divide by zero. On 800 x 600, pixel (600, 300) gives ndc (0.5,
    // 0).
    const glm::vec2 size = glm::max(screenSize, glm::vec2(1.f));
    const glm::vec2 ndc = screenPoint / size * 2.f - 1.f;  // -1 … 1, y up
    const glm::vec3 local(ndc.x * halfHeight * aspect, ndc.y * halfHeight, 1.f);
    return {position, glm::normalize(rotation * local)};
}

Ray Camera::screenPointToRay(const glm::vec2& p) const {
    return cameraRay(transform().position(), transform().rotation(), fieldOfView, aspect(), p,
                     {float(Screen::width()), float(Screen::height())});
}

glm::vec3 Camera::worldToScreenPoint(const glm::vec3& world) const {
    const glm::vec3 local = glm::inverse(transform().rotation()) * (world - transform().position());
    const float halfHeight = std::tan(glm::radians(std::clamp(fieldOfView, 1.f, 179.f)) * 0.5f);
    const float z = local.z;
    // Only the division uses the nudged depth; the caller gets the true z. Behind the camera x and
    // y come out mirrored, so check the sign of z before using them.
    const float safeZ = std::abs(z) < 1e-6f ? 1e-6f : z;
    const glm::vec2 ndc(local.x / (safeZ * halfHeight * aspect()), local.y / (safeZ * halfHeight));
    const glm::vec2 px = (ndc + 1.f) * 0.5f * glm::vec2(Screen::width(), Screen::height());
    return {px.x, px.y, z};
}

glm::vec3 Camera::screenToWorldPoint(const glm::vec3& screen) const {
    const Ray r = screenPointToRay({screen.x, screen.y});
    const glm::vec3 localDir = glm::inverse(transform().rotation()) * r.direction;
    // screen.z is depth along the forward axis, not length along the ray. With localDir.z = 0.8
    // and a depth of 4, the point lies 5 along the ray.
    return r.origin + r.direction * (screen.z / std::max(localDir.z, 1e-6f));
}

void registerCameraType() { registerType<Camera>("Camera"); }

}  // namespace engine
