#pragma once
// The position, rotation and scale of a scene object, relative to its parent.
//
// Axes: Y up, +X right, +Z forward. Euler angles are degrees, applied roll (Z), then pitch (X),
// then yaw (Y); a positive yaw turns +Z toward +X, a positive pitch looks down. Read back, each
// angle lies in [0, 360).

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class Object;

enum class Space { Self, World };

/// Quaternion from Euler degrees (pitch about X, yaw about Y, roll about Z).
glm::quat quatFromEuler(const glm::vec3& eulerDegrees);
/// Euler degrees of a rotation, each in [0, 360).
glm::vec3 eulerFromQuat(const glm::quat& rotation);

class Transform {
public:
    explicit Transform(Object& owner) : owner_(owner) {}
    ~Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Object& object() const { return owner_; }
    Transform* parent() const;

    // Local values, relative to the parent.
    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    void setLocalPosition(const glm::vec3& p) { localPosition_ = p; touchNow(); }
    void setLocalRotation(const glm::quat& r) { localRotation_ = glm::normalize(r); touchNow(); }
    /// For a rotation that normalizing leaves as it is, bit for bit (the caller checked): the same
    /// as setLocalRotation without working that out again.
    void setNormalizedLocalRotation(const glm::quat& r) { localRotation_ = r; touchNow(); }
    void setLocalScale(const glm::vec3& s) { localScale_ = s; touchNow(); }
    glm::vec3 localEulerAngles() const { return eulerFromQuat(localRotation_); }
    void setLocalEulerAngles(const glm::vec3& e) { setLocalRotation(quatFromEuler(e)); }

    // World values.
    glm::vec3 position() const;
    glm::quat rotation() const;
    glm::vec3 lossyScale() const;  ///< world scale, ignoring skew
    void setPosition(const glm::vec3& p);
    void setRotation(const glm::quat& r);
    glm::vec3 eulerAngles() const { return eulerFromQuat(rotation()); }
    void setEulerAngles(const glm::vec3& e) { setRotation(quatFromEuler(e)); }
    void setPositionAndRotation(const glm::vec3& p, const glm::quat& r);

    glm::mat4 localToWorld() const;
    /// The local matrix alone (translation × rotation × scale).
    glm::mat4 localMatrix() const;
    /// The same matrix as `localToWorld()`, kept until this transform or an ancestor changes:
    /// each ancestor is worked out again at most once per change, from its parent's kept matrix.
    /// It writes the kept matrices of the object and its ancestors, so two threads must not ask
    /// within one hierarchy at once (`localToWorld()` writes nothing).
    const glm::mat4& worldMatrix() const;
    /// The version the kept world matrix was worked out at (its `version()` then; UINT64_MAX: never).
    uint64_t keptWorldVersion() const { return worldVersion_; }
    uint64_t localVersion() const { return localVersion_; }  ///< of this transform's own values only
    glm::mat4 worldToLocal() const { return glm::inverse(localToWorld()); }

    // Directions of the object's own axes in world space.
    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

    glm::vec3 transformPoint(const glm::vec3& local) const;        ///< local point → world
    glm::vec3 inverseTransformPoint(const glm::vec3& world) const;  ///< world point → local
    glm::vec3 transformDirection(const glm::vec3& local) const;     ///< rotation only
    glm::vec3 inverseTransformDirection(const glm::vec3& world) const;

    /// Turns the forward axis toward `target`, keeping the up axis as close to `worldUp` as it can.
    void lookAt(const glm::vec3& target, const glm::vec3& worldUp = {0, 1, 0});
    /// Rotates by Euler degrees about the object's own axes or the world's.
    void rotate(const glm::vec3& eulerDegrees, Space space = Space::Self);
    void rotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees);
    void translate(const glm::vec3& delta, Space space = Space::Self);

    /// Bumped whenever this transform or an ancestor may have moved (physics and renderers poll it).
    uint64_t version() const;
    /// The newest version handed out to any transform: unchanged while nothing has moved.
    static uint64_t latestVersion();
    /// While worker threads move transforms (each its own), every change takes one version
    /// handed out at the start of the batch instead of counting up: the same numbers on any
    /// number of threads, and newer than everything before. Main thread only.
    static void beginWorkerBatch();
    static void endWorkerBatch();
    /// Bumped whenever any object is given a new parent (caches of hierarchies rebuild on it).
    static uint64_t hierarchyVersion();
    /// The transforms whose object changed parent since the log was last cleared, each once, in
    /// order (null: destroyed since). It is also cleared when it grows long; each clear moves
    /// `reparentLogClears()` on, so a reader that sees it moved has missed some.
    static const std::vector<Transform*>& reparentLog();
    static void clearReparentLog();
    static uint64_t reparentLogClears();

private:
    friend class Object;
    void touch();  ///< Object calls it when the object changes parent
    void touchNow();
    void keepWorldMatrix(const glm::mat4& world, uint64_t version) const {
        world_ = world;
        worldVersion_ = version;
    }

    Object&   owner_;
    glm::vec3 localPosition_{0.f};
    glm::quat localRotation_{1.f, 0.f, 0.f, 0.f};
    glm::vec3 localScale_{1.f};
    uint64_t  localVersion_ = 0;
    mutable glm::mat4 world_{1.f};
    mutable uint64_t  worldVersion_ = UINT64_MAX;
    size_t reparentAt_ = SIZE_MAX;  ///< its place in the reparent log
};

}  // namespace engine
