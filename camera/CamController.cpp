/*
 * Moves and turns a camera object from input each frame, keeping yaw and pitch in accumulators and
 * writing them back as a complete rotation. The start step has to come first: it fills the shared
 * tuning if needed, seeds the accumulators and finds the placement object whose grid can suspend
 * control. The frame step then sets the time step before panning, turning and zooming, which all
 * scale by it.
 */
#include "camera/CamController.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/prefs/PrefStore.h"
#include "placement/CharacterPlacement.h"

namespace game {

float CamController::movespeed = 0.f;
float CamController::zoomSpeed = 0.f;
float CamController::mouseSensitivity = 0.f;
float CamController::clampAngle = 0.f;
bool CamController::tuningApplied = false;

void CamController::applyStoredTuning() {
    const engine::PrefStore& store = engine::prefs();
    // Move speed alone decides for all four values; 0 lies outside its 2 to 40 range, so it can
    // stand for "nothing stored".
    const bool empty = store.getFloat(camMoveSpeedRange.key) == 0.f;
    auto take = [&](const CamTuningRange& r) { return empty ? r.defaultValue : store.getFloat(r.key); };
    movespeed = take(camMoveSpeedRange);
    zoomSpeed = take(camZoomSpeedRange);
    mouseSensitivity = take(camMouseSensitivityRange);
    clampAngle = take(camClampAngleRange);
    tuningApplied = true;
}

void CamController::onStart() {
    if (!tuningApplied) applyStoredTuning();
    const glm::vec3 euler = transform().localEulerAngles();
    rotationY = euler.y;
    rotationX = euler.x;
    characterPlacer = engine::Engine::get().findObjectOfType<CharacterPlacement>();
}

void CamController::onFrame() {
    if (characterPlacer && characterPlacer->grid && characterPlacer->grid->getBool("show")) return;

    const engine::Time& time = engine::time();
    timescale = time.timeScale() != 0.f ? time.frameTime() : 1.f / 30.f;

    engine::Transform& t = transform();
    const float step = movespeed * timescale;
    if (engine::Input::getKey("a")) t.translate({-step, 0.f, 0.f});
    if (engine::Input::getKey("d")) t.translate({step, 0.f, 0.f});
    if (engine::Input::getKey("w")) t.translate({0.f, step, 0.f});
    if (engine::Input::getKey("s")) t.translate({0.f, -step, 0.f});

    if (engine::Input::getMouseButton(2))
        rotateCamera(engine::Input::getAxis("Mouse X"), -engine::Input::getAxis("Mouse Y"));

    // Comes after the turn, so the wheel follows this frame's new view direction, while the key
    // pan above used the previous one.
    t.translate(glm::vec3(0.f, 0.f, engine::Input::getAxis("Mouse ScrollWheel")) * zoomSpeed * timescale);
}

void CamController::rotateCamera(float mouseX, float mouseY) {
    rotationY += mouseSensitivity * mouseX * timescale;
    rotationX += mouseSensitivity * mouseY * timescale;
    // std::clamp is undefined when the lower bound exceeds the upper; this form is not. A limit of
    // -5 simply yields 5.
    rotationX = std::max(-clampAngle, std::min(clampAngle, rotationX));  // no fault on a negative limit
    transform().setEulerAngles({rotationX, rotationY, 0.f});
}

}  // namespace game
