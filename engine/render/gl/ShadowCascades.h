#pragma once
// Fitting the sun's shadow cascades to the camera's view (no GL; tested headless).
//
// The view from the near plane to the shadow distance is cut into 1, 2 or 4 slices. Close fit
// wraps each slice in the tightest light-space box (sharpest, but the box changes as the camera
// turns, so shadow edges shimmer). Stable fit wraps each slice in its bounding sphere, whose size
// does not change with the camera's rotation, and moves the box in whole shadow-map texels, so
// shadow edges stand still.

#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render/QualitySettings.h"

namespace engine {

struct CascadeInput {
    glm::vec3 cameraPosition{0.f};
    glm::quat cameraRotation{1.f, 0.f, 0.f, 0.f};
    float     fieldOfView = 60.f;  ///< [Unit: deg] vertical
    float     aspect = 1.f;
    float     nearClip = 0.3f;      ///< [Unit: m]
    float     shadowDistance = 50.f;  ///< [Unit: m]
    int       cascades = 1;          ///< 1, 2 or 4
    ShadowProjection projection = ShadowProjection::StableFit;
    glm::vec3 lightDirection{0.f, -1.f, 0.f};  ///< the way the light travels (unit)
    int       resolution = 2048;     ///< [Unit: px] per cascade
    float     casterReach = 60.f;    ///< [Unit: m] how far toward the sun casters still count
};

struct Cascade {
    glm::mat4 view{1.f};        ///< world → light space (x, y across the map, -z along the light)
    glm::mat4 projection{1.f};  ///< orthographic
    glm::mat4 viewProjection{1.f};
    float     splitNear = 0.f, splitFar = 0.f;  ///< [Unit: m] view depths of the slice
    glm::vec3 boxMin{0.f}, boxMax{0.f};  ///< light-space box (z: distance along the light)
    float     texelSize = 0.f;           ///< [Unit: m] world size of one shadow-map texel
};

/// Slice ends as view depths: the last one is the shadow distance.
std::vector<float> cascadeSplits(int cascades, float nearClip, float shadowDistance);
std::vector<Cascade> fitCascades(const CascadeInput& in);
/// True when a sphere (world centre, radius) can throw a shadow into the cascade.
bool cascadeTouches(const Cascade& c, const glm::vec3& centre, float radius);

}  // namespace engine
