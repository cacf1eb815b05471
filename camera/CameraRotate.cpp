/*
 * Orbits a target camera about the world's vertical axis by dragging, with momentum, and eases its
 * field of view between two levels. Drags feed a velocity that decays every frame and is applied
 * even after release, so the camera coasts to rest.
 */
#include "camera/CameraRotate.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/UiSystem.h"

namespace game {

void CameraRotate::describe(engine::Fields<CameraRotate>& f) {
    f.field("cam", &CameraRotate::cam).field("rotationVelocity", &CameraRotate::rotationVelocity);
    f.field("zoom", &CameraRotate::zoom).field("normal", &CameraRotate::normal).field("smooth", &CameraRotate::smooth);
}

void CameraRotate::onFrame() {
    engine::Object* target = cam.get();
    if (!target) return;
    const float dt = engine::time().frameTime();
    engine::Transform& t = target->transform();

    t.lookAt(pivot, {0.f, 1.f, 0.f});
    // A drag that began on the UI (a slider, a button) moves the control, not the camera.
    if (engine::Input::getMouseButtonDown(0) || engine::Input::getMouseButtonDown(1))
        clickingButton = engine::UiSystem::isPointerOverUi();
    // The UI test is made only on the press, so its answer holds for the whole drag, even if the
    // pointer later leaves the control.
    if (!clickingButton && (engine::Input::getMouseButton(0) || engine::Input::getMouseButton(1))) {
        // The power drops the sign, so it is put back by hand: a movement of 4 adds 8, and -4 adds
        // -8.
        const float m = engine::Input::getAxis("Mouse X");
        // Fast drags add much more speed than slow ones.
        rotationVelocity.x += std::pow(std::abs(m), 1.5f) * (m > 0.f ? 1.f : m < 0.f ? -1.f : 0.f);
    }
    // The factor is capped at 1 so that a frame longer than 0.1 s stops the spin instead of
    // reversing it.
    rotationVelocity = glm::mix(rotationVelocity, glm::vec2(0.f), std::clamp(dt * 10.f, 0.f, 1.f));
    t.rotateAround({0.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, rotationVelocity.x);

    if (engine::Input::getMouseButtonDown(1)) isZoomed = !isZoomed;
    if (auto* camera = target->get<engine::Camera>()) {
        const float goal = float(isZoomed ? zoom : normal);
        camera->fieldOfView += (goal - camera->fieldOfView) * std::clamp(dt * smooth, 0.f, 1.f);
    }
}

}  // namespace game
