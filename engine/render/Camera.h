#pragma once
// A camera: a perspective view from its object's transform. Works headless (the maths needs no
// GL), so screen rays and UI conversions run in tests.
//
// Screen points are in pixels with (0, 0) at the bottom-left corner of the screen, y up.

#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace engine {

struct Ray {
    glm::vec3 origin{0.f};
    glm::vec3 direction{0.f, 0.f, 1.f};  ///< unit length
};

class Camera final : public Component {
public:
    float fieldOfView = 60.f;   ///< [Unit: deg] [Limit: 1 … 179] vertical
    float nearClip = 0.3f;      ///< [Unit: m] [Limit: > 0]
    float farClip = 1000.f;     ///< [Unit: m] [Limit: > nearClip]
    bool  isMain = false;       ///< content marks the cameras that may be the main camera
    Color background{0.45f, 0.62f, 0.85f, 1.f};  ///< sky colour behind everything
    int   depth = 0;            ///< draw order among cameras (lower first)

    Camera();
    ~Camera() override;

    /// The first active, enabled camera marked as main, in creation order; null if none.
    /// Asked every tick by many objects: it looks through the cameras that exist, never the
    /// engine's indices.
    static Camera* main();

    float     aspect() const;  ///< the screen's
    glm::mat4 view() const;
    glm::mat4 projection() const;
    glm::mat4 projection(float aspect) const;

    /// The ray from the camera through a screen point (pixels, origin bottom-left).
    Ray screenPointToRay(const glm::vec2& screenPoint) const;
    /// Screen pixels (x, y) and the distance in front of the camera (z; negative behind it).
    glm::vec3 worldToScreenPoint(const glm::vec3& world) const;
    /// The world point at `screen` (x, y pixels) and `screen.z` metres in front of the camera.
    glm::vec3 screenToWorldPoint(const glm::vec3& screen) const;

    static void describe(Fields<Camera>& f);
};

/// The ray through a screen point of a perspective camera at `position` with `rotation`.
Ray cameraRay(const glm::vec3& position, const glm::quat& rotation, float fieldOfViewDeg, float aspect,
              const glm::vec2& screenPoint, const glm::vec2& screenSize);

}  // namespace engine
