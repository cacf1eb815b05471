/*
 * Turns pointer events on a joystick image, and touches elsewhere, into camera motion. The pointer
 * handlers only record the knob's direction and whether it is held; the frame step reads both,
 * sliding the rig by the direction and letting the held flag block the swipe. Zooming and swiping
 * share one path that picks a gesture by touch count, and a second flag keeps the finger left over
 * from a pinch from starting a turn.
 */
#include "camera/CamJoystick.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "placement/CharacterPlacement.h"

namespace game {

void CamJoystick::describe(engine::Fields<CamJoystick>& f) {
    using J = CamJoystick;
    f.field("background", &J::background).field("knob", &J::knob).field("sensitivity", &J::sensitivity);
    f.field("zoomSpeed", &J::zoomSpeed).field("rotateSpeed", &J::rotateSpeed).field("zoomIndicator", &J::zoomIndicator);
}

void CamJoystick::onStart() {
    // The rig is found by name. Without it the knob and the swipe move nothing, but pinching still
    // works because it acts on the main camera.
    cameraController = engine::Engine::get().find("Mobile Camera");
    direction = glm::vec3(0.f);
    characterPlacer = engine::Engine::get().findObjectOfType<CharacterPlacement>();
}

void CamJoystick::onPointerDown(const engine::PointerEventData& event) { onDrag(event); }

void CamJoystick::onDrag(const engine::PointerEventData& event) {
    if (!background) return;
    const engine::RectTransform* rect = background->object().get<engine::RectTransform>();
    if (!rect) return;
    glm::vec2 p;
    if (!engine::UiSystem::screenPointToLocalPointInRectangle(*rect, event.position, event.pressEventCamera, p)) return;
    // Set before the size check, so a press on a collapsed rectangle still counts as holding the
    // knob and blocks the swipe.
    joystick = true;
    const glm::vec2 size = rect->rect().size();
    if (size.x <= 0.f || size.y <= 0.f) return;  // a collapsed rectangle has no knob range
    p /= size;
    // With pivot x 1 and width 200, local x runs from -200 to 0; a press at -50 gives 2 x -0.25 +
    // 1 = 0.5, halfway to the right edge.
    const float x = 2.f * p.x + (rect->pivot.x == 1.f ? 1.f : -1.f);
    const float z = 2.f * p.y + (rect->pivot.y == 1.f ? 1.f : -1.f);
    direction = glm::vec3(x, 0.f, z);
    if (glm::length(direction) > 1.f) direction = glm::normalize(direction);
    if (knob)
        if (auto* k = knob->object().get<engine::RectTransform>())
            k->anchoredPosition = {direction.x * size.x / 2.5f, direction.z * size.y / 2.5f};
}

void CamJoystick::onPointerUp(const engine::PointerEventData&) {
    direction = glm::vec3(0.f);
    if (knob)
        if (auto* k = knob->object().get<engine::RectTransform>()) k->anchoredPosition = {0.f, 0.f};
    joystick = false;
}

bool CamJoystick::troopPanelShown() const {
    // With no placement object or no panel animator the panel counts as hidden, so gestures stay
    // available.
    const engine::Animator* panel = characterPlacer ? characterPlacer->leftPanelAnimator.get() : nullptr;
    return panel && !panel->getBool("hide panel") && panel->object().activeInHierarchy();
}

void CamJoystick::onFrame() {
    // Done before the panel test, so the knob keeps working while the troop panel is open.
    if (cameraController)
        cameraController->transform().translate(direction * engine::time().frameTime() * -sensitivity);
    if (troopPanelShown()) return;
    Zoom();
}

void CamJoystick::Zoom() {
    const int touches = engine::Input::touchCount();
    if (touches == 0) noTouch = true;
    if (touches != 2) {
        if (!joystick && noTouch) Rotate();
        if (zoomIndicator) zoomIndicator->object().setActive(false);
        return;
    }
    const engine::Touch a = engine::Input::getTouch(0), b = engine::Input::getTouch(1);
    // Subtracting each finger's delta recovers last frame's positions. At zoomSpeed 50, closing
    // from 300 to 200 px gives 50 x 0.1 = 5 degrees wider.
    const float prev = glm::distance(a.position - a.deltaPosition, b.position - b.deltaPosition);
    const float cur = glm::distance(a.position, b.position);
    const float delta = zoomSpeed * ((prev - cur) * 0.001f);
    engine::Camera* cam = engine::Camera::main();
    if (cam && ((delta > 0.f && cam->fieldOfView < 100.f) || (delta < 0.f && cam->fieldOfView > 15.f)))
        cam->fieldOfView = std::clamp(cam->fieldOfView + delta, 1.f, 179.f);  // the camera's own limits
    noTouch = false;
    if (zoomIndicator) {
        zoomIndicator->object().setActive(true);
        if (cam) zoomIndicator->setValue(cam->fieldOfView);
    }
}

void CamJoystick::Rotate() {
    if (!cameraController) return;
    engine::Transform& rig = cameraController->transform();
    if (engine::Input::getMouseButtonDown(0)) {
        start = engine::Input::mousePosition().x;
        startRotation = rig.eulerAngles().y;
    }
    // The yaw is computed from the values saved at the press, not added up per frame, so no error
    // accumulates: from 30 degrees, 100 px at rotateSpeed 0.1 gives 40.
    if (engine::Input::getMouseButton(0))
        rig.setEulerAngles({0.f, startRotation + (engine::Input::mousePosition().x - start) * rotateSpeed, 0.f});
}

}  // namespace game
