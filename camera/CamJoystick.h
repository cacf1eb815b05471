#pragma once
// The on-screen camera joystick of a level on a touch screen. It sits on the joystick's
// background image and gets that image's pointer events:
//
//   knob dragged              slides the rig "Mobile Camera" in its own horizontal plane
//   two fingers pinching      change the main camera's field of view, shown on zoomIndicator
//   one finger swiping        turns the rig about the vertical (outside the joystick)
//
// Pinch and swipe work only while the troop panel is hidden. A level scene holding an active
// CamJoystick plays in mobile mode (the placement behaviour looks for one when it is made).
// Details at the end of this header.

#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/Slider.h"

namespace game {

class CharacterPlacement;

class CamJoystick : public engine::Behaviour, public engine::PointerHandler {
public:
    engine::Ref<engine::Image>  background;    ///< the joystick's base; its rectangle is the knob's range
    engine::Ref<engine::Image>  knob;          ///< the handle; its anchored position follows the drag
    float                       sensitivity = 0.f; ///< [Unit: m/s at full deflection] applied with a minus sign
    float                       zoomSpeed = 0.f; ///< [Unit: deg per 1000 px] of change in finger distance
    float                       rotateSpeed = 0.f; ///< [Unit: deg/px] of horizontal pointer travel
    engine::Ref<engine::Slider> zoomIndicator; ///< shown during a pinch; shows the field of view

    void onStart() override;
    void onFrame() override;

    void onPointerDown(const engine::PointerEventData& event) override;
    void onDrag(const engine::PointerEventData& event) override;
    void onPointerUp(const engine::PointerEventData& event) override;

    glm::vec3 knobDirection() const { return direction; }  ///< (x, 0, z), length <= 1
    bool      knobHeld() const { return joystick; }

    static void describe(engine::Fields<CamJoystick>& f);

private:
    void Zoom();
    void Rotate();
    bool troopPanelShown() const;

    engine::Ref<engine::Object> cameraController;  ///< the rig "Mobile Camera"
    glm::vec3 direction{0.f};
    engine::Ref<CharacterPlacement> characterPlacer;
    float start = 0.f;          ///< [Unit: px] pointer x when the swipe began
    float startRotation = 0.f;  ///< [Unit: deg] the rig's yaw when the swipe began
    bool  joystick = false;     ///< the knob is being dragged
    bool  noTouch = false;      ///< every finger was lifted since the last pinch frame
};

}  // namespace game

// Knob. A press or drag at a local point (px, py) of the background's rectangle, divided by its
// size, gives x = 2·px ± 1 and z = 2·py ± 1 (+1 where the pivot coordinate is exactly 1, −1
// otherwise), so a rectangle pivoted at a corner maps onto −1 … +1 with the centre at 0; the
// direction is cut to length 1 and the knob is put at direction × size / 2.5 from its anchors.
// Releasing re-centres it at once. Each frame the rig moves by direction × scaled frame time ×
// (−sensitivity) in its own axes: a negative sensitivity moves the camera the way the knob
// points, and at a time scale of 0 the rig stands still.
//
// Gestures, only while the troop panel is hidden. Exactly two touches pinch: the change of the
// distance between them since the last frame, in pixels, times zoomSpeed / 1000 widens the view
// when they close. The view widens only while under 100° and narrows only while over 15°; a
// step may end past a limit (it is tested before the step), but never outside the camera's own
// 1 … 179°. The indicator shows in pinch frames and hides in all others. Any other count of
// touches may swipe, but only when the knob is not held and every finger was lifted since the
// last pinch: the primary pointer's horizontal travel since its press, times rotateSpeed, sets
// the rig's yaw, with its pitch and roll 0 (a pitch belongs on the camera under the rig).
