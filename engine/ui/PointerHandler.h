#pragma once
// Pointer events of the UI, for behaviours that handle them themselves (a camera joystick):
//
//   class CamJoystick : public engine::Behaviour, public engine::PointerHandler {
//       void onPointerDown(const engine::PointerEventData& e) override { onDrag(e); }
//       void onDrag(const engine::PointerEventData& e) override;
//       void onPointerUp(const engine::PointerEventData& e) override;
//   };
//
// A press goes to the first enabled component implementing PointerHandler on the element hit
// (the front-most that takes pointer hits) or on its nearest parent that has one. That handler
// then gets the drags (each frame the pointer moves while held) and the release, wherever the
// pointer is by then, and the click when the release is over it again. Only button 0 (and
// touches) make UI events.

#include <glm/glm.hpp>

namespace engine {

class Camera;
class Object;

struct PointerEventData {
    glm::vec2 position{0.f};       ///< [Unit: px] screen, origin bottom-left, y up
    glm::vec2 delta{0.f};          ///< [Unit: px] movement since this pointer's last frame
    glm::vec2 pressPosition{0.f};  ///< [Unit: px] where the press began
    int       pointerId = -1;      ///< -1 the mouse; else the finger id of the touch
    /// The camera of the canvas that was pressed (null for screen canvases); pass it to
    /// UiSystem::screenPointToLocalPointInRectangle.
    Camera*   pressEventCamera = nullptr;
    Object*   pressedObject = nullptr;  ///< the element that was hit by the press
};

class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void onPointerDown(const PointerEventData& /*event*/) {}
    virtual void onDrag(const PointerEventData& /*event*/) {}
    virtual void onPointerUp(const PointerEventData& /*event*/) {}
    virtual void onPointerClick(const PointerEventData& /*event*/) {}
};

}  // namespace engine
