#pragma once
// The menu's background camera: circles the world origin looking at a point one metre above it.
// Horizontal drags with either mouse button spin it, with momentum that dies away; each right
// click toggles a zoomed field of view, eased over time. Reads nothing else of the game.

#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"

namespace game {

class CameraRotate : public engine::Behaviour {
public:
    engine::Ref<engine::Object> cam;           ///< the object with the camera that orbits (need not be ours)
    glm::vec2 rotationVelocity{0.f, 0.f};     ///< x: orbit speed [Unit: degrees per frame]
    int       zoom = 22;                      ///< field of view while zoomed [Unit: deg]
    int       normal = 40;                    ///< field of view otherwise [Unit: deg]
    float     smooth = 5.f;                   ///< easing rate of the field of view [Unit: 1/s]

    void onFrame() override;

    static void describe(engine::Fields<CameraRotate>& f);

private:
    glm::vec3 pivot{0.f, 1.f, 0.f};  // the world point the camera looks at
    bool clickingButton = false;     // the held drag began over the UI: it is ignored
    bool isZoomed = false;
};

}  // namespace game
