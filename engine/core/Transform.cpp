/*
 * Stores position, rotation and scale relative to the parent and derives world values by going up
 * the parent chain; the world setters convert to local values first. Changes are tracked by stamps
 * from one global clock: a transform's version is the newest stamp on its chain, and worldMatrix()
 * rebuilds its kept matrix when that number differs. touch() also logs the transform in a shared
 * list of raw pointers, which readers follow together with its clear count. Clocks and log are
 * plain globals without locks.
 */
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Object.h"

namespace engine {
namespace {
uint64_t transformClock = 0;
uint64_t batchVersion = 0;  // non-zero during a worker batch
uint64_t hierarchyClock = 0;
std::vector<Transform*> reparented;  // since the last clear, each once
uint64_t reparentClears = 0;
constexpr size_t kReparentLogLimit = size_t(1) << 15;

float wrapDegrees(float d) {
    // fmod keeps the sign: -450 gives -90 here, and the next line makes it 270.
    d = std::fmod(d, 360.f);
    if (d < 0.f) d += 360.f;
    if (d >= 360.f - 1e-4f) d = 0.f;  // -0.00001 should read as 0, not 359.99999
    return d;
}
}  // namespace

namespace {
// glm::angleAxis, without the sine and cosine of a zero angle (that zero itself and 1, exactly):
// most keyed rotations turn about one axis only.
glm::quat turn(float angle, const glm::vec3& axis) {
    const float half = angle * 0.5f;
    if (half == 0.f) return glm::quat(1.f, axis * half);
    return glm::angleAxis(angle, axis);
}
}  // namespace

glm::quat quatFromEuler(const glm::vec3& e) {
    const glm::vec3 r = glm::radians(e);
    const glm::quat yaw = turn(r.y, glm::vec3(0, 1, 0));
    const glm::quat pitch = turn(r.x, glm::vec3(1, 0, 0));
    const glm::quat roll = turn(r.z, glm::vec3(0, 0, 1));
    // Read from right to left: roll is applied first, then pitch, then yaw. eulerFromQuat() relies
    // on the same order.
    return glm::normalize(yaw * pitch * roll);
}

glm::vec3 eulerFromQuat(const glm::quat& q) {
    // M = Ry * Rx * Rz; m[col][row] in GLM.
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    const float m12 = m[2][1];  // row 1, column 2 = -sin(pitch)
    float pitch, yaw, roll;
    // The limit is reached at a pitch of about 89.7 degrees. Beyond it the terms that yaw and roll
    // are read from come close to zero.
    if (std::abs(m12) < 0.99999f) {
        pitch = std::asin(-m12);
        yaw = std::atan2(m[2][0], m[2][2]);
        roll = std::atan2(m[0][1], m[1][1]);
    } else {  // looking straight up or down: fold roll into yaw
        pitch = m12 < 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        // Straight up, just yaw minus roll can be recovered: pitch 90, yaw 50, roll 20 comes back
        // as 90, 30, 0, which is the same orientation. Straight down it is their sum.
        yaw = std::atan2(-m[0][2], m[0][0]);
        roll = 0.f;
    }
    return {wrapDegrees(glm::degrees(pitch)), wrapDegrees(glm::degrees(yaw)),
            wrapDegrees(glm::degrees(roll))};
}

Transform* Transform::parent() const {
    Object* p = owner_.parent();
    return p ? &p->transform() : nullptr;
}

glm::mat4 Transform::localMatrix() const {
    return glm::translate(glm::mat4(1.f), localPosition_) * glm::mat4_cast(localRotation_) *
           glm::scale(glm::mat4(1.f), localScale_);
}

// Multiplies up the chain afresh on each call and keeps nothing, unlike worldMatrix().
glm::mat4 Transform::localToWorld() const {
    const glm::mat4 local = localMatrix();
    const Transform* p = parent();
    return p ? p->localToWorld() * local : local;
}

const glm::mat4& Transform::worldMatrix() const {
    const Transform* p = parent();
    if (!p) {
        if (worldVersion_ != localVersion_) keepWorldMatrix(localMatrix(), localVersion_);
        return world_;
    }
    const glm::mat4& parentWorld = p->worldMatrix();
    // The parent's kept version is the newest of its chain, so this is `version()` without a walk.
    const uint64_t v = std::max(localVersion_, p->worldVersion_);
    // With a local stamp of 7 and a parent's kept version of 12, v is 12; a matrix kept at 7 is
    // rebuilt although this transform itself did not change.
    if (worldVersion_ != v) keepWorldMatrix(parentWorld * localMatrix(), v);
    return world_;
}

glm::vec3 Transform::position() const {
    const Transform* p = parent();
    return p ? p->transformPoint(localPosition_) : localPosition_;
}

glm::quat Transform::rotation() const {
    const Transform* p = parent();
    return p ? glm::normalize(p->rotation() * localRotation_) : localRotation_;
}

glm::vec3 Transform::lossyScale() const {
    const Transform* p = parent();
    // Scales are multiplied axis by axis, ignoring rotations in between, so the result is
    // approximate for a rotated child of an unevenly scaled parent.
    return p ? p->lossyScale() * localScale_ : localScale_;
}

void Transform::setPosition(const glm::vec3& world) {
    const Transform* p = parent();
    setLocalPosition(p ? p->inverseTransformPoint(world) : world);
}

void Transform::setRotation(const glm::quat& world) {
    const Transform* p = parent();
    // World rotation is parent times local, so the parent's inverse goes on the left.
    setLocalRotation(p ? glm::inverse(p->rotation()) * world : world);
}

void Transform::setPositionAndRotation(const glm::vec3& p, const glm::quat& r) {
    setPosition(p);
    setRotation(r);
}

glm::vec3 Transform::transformPoint(const glm::vec3& local) const {
    return glm::vec3(localToWorld() * glm::vec4(local, 1.f));
}

glm::vec3 Transform::inverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(worldToLocal() * glm::vec4(world, 1.f));
}

glm::vec3 Transform::transformDirection(const glm::vec3& local) const { return rotation() * local; }

glm::vec3 Transform::inverseTransformDirection(const glm::vec3& world) const {
    return glm::inverse(rotation()) * world;
}

void Transform::lookAt(const glm::vec3& target, const glm::vec3& worldUp) {
    glm::vec3 f = target - position();
    if (glm::dot(f, f) < 1e-12f) return;  // looking at itself: keep the rotation
    f = glm::normalize(f);
    glm::vec3 r = glm::cross(worldUp, f);
    // An up vector that is zero or parallel to the view gives no right axis. World Y stands in, or
    // Z when the view itself is nearly vertical.
    if (glm::dot(r, r) < 1e-12f) r = glm::cross(glm::abs(f.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1), f);
    r = glm::normalize(r);
    const glm::vec3 u = glm::cross(f, r);
    // The columns are the images of X, Y and Z, so the object's +Z axis ends up pointing at the
    // target.
    setRotation(glm::quat_cast(glm::mat3(r, u, f)));
}

void Transform::rotate(const glm::vec3& eulerDegrees, Space space) {
    const glm::quat delta = quatFromEuler(eulerDegrees);
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    if (space == Space::Self) setLocalRotation(localRotation_ * delta);
    else setRotation(delta * rotation());
}

void Transform::rotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees) {
    if (glm::dot(axis, axis) < 1e-12f) return;
    const glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    // A quarter turn about +Y around the origin takes (1, 0, 0) to (0, 0, -1); the next line turns
    // the object by the same amount.
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void Transform::translate(const glm::vec3& delta, Space space) {
    // Self space applies the rotation but not the scale, so delta keeps its length in world units.
    setPosition(position() + (space == Space::Self ? rotation() * delta : delta));
}

uint64_t Transform::version() const {
    uint64_t v = localVersion_;
    // Own stamp 4, parent 9 and grandparent 6 give 9, so moving an ancestor changes the version
    // without touching its children.
    for (const Transform* p = parent(); p; p = p->parent()) v = std::max(v, p->localVersion_);
    return v;
}

Transform::~Transform() {
    // The slot is cleared, not erased, because other transforms remember their places in the log
    // by index. Readers must skip null entries.
    if (reparentAt_ < reparented.size() && reparented[reparentAt_] == this) reparented[reparentAt_] = nullptr;
}

void Transform::touch() {
    ++hierarchyClock;
    // The fresh stamp is needed even if the new parent's chain is older than the former one;
    // otherwise the kept world matrix could pass as current.
    touchNow();
    if (reparentAt_ < reparented.size() && reparented[reparentAt_] == this) return;  // logged already
    if (reparented.size() >= kReparentLogLimit) clearReparentLog();  // readers see the gap and start over
    reparentAt_ = reparented.size();
    reparented.push_back(this);
}

const std::vector<Transform*>& Transform::reparentLog() { return reparented; }
uint64_t Transform::reparentLogClears() { return reparentClears; }

void Transform::clearReparentLog() {
    for (Transform* t : reparented)
        if (t) t->reparentAt_ = SIZE_MAX;
    reparented.clear();
    ++reparentClears;
}

uint64_t Transform::hierarchyVersion() { return hierarchyClock; }

// In a batch, workers share one stamp and just read it, since the plain counter must not be
// incremented from several threads. A second change in the same batch gets the same stamp, so
// worldMatrix() should be read after a transform's last change.
void Transform::touchNow() { localVersion_ = batchVersion ? batchVersion : ++transformClock; }

// Call this before the workers start, and endWorkerBatch() once they have finished, because
// batchVersion is not atomic.
void Transform::beginWorkerBatch() { batchVersion = ++transformClock; }

void Transform::endWorkerBatch() { batchVersion = 0; }

uint64_t Transform::latestVersion() { return transformClock; }

}  // namespace engine
