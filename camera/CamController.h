#pragma once
// The keyboard-and-mouse camera of a level scene. Its four tuning values are shared by every
// instance for the life of the process; the settings panel writes them.
//
//   "a" / "d"                 pan left / right in the camera's own plane
//   "w" / "s"                 pan up / down in the camera's own plane
//   wheel                     along the view direction
//   middle button held        turn: yaw freely, pitch within ±clampAngle
//
// Details at the end of this header.

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"

namespace game {

class CharacterPlacement;

/// Range and default of one tuning value: the settings panel's slider spans min … max and
/// starts at the default, which is also what the camera takes on an empty store.
struct CamTuningRange {
    const char* key;           ///< preference key of the stored value
    float       min;
    float       max;
    float       defaultValue;
};

// The four tuning values of the free camera, in the settings panel's order.
inline constexpr CamTuningRange camMoveSpeedRange{"camMoveSpeed", 2.f, 40.f, 15.f};                ///< [Unit: m/s]
inline constexpr CamTuningRange camZoomSpeedRange{"camZoomSpeed", 1000.f, 12000.f, 6000.f};        ///< [Unit: m/s per wheel unit]
inline constexpr CamTuningRange camMouseSensitivityRange{"camMouseSensitivity", 20.f, 400.f, 120.f};  ///< [Unit: deg/s per axis unit]
inline constexpr CamTuningRange camClampAngleRange{"camClampAngle", 10.f, 89.f, 80.f};             ///< [Unit: deg]

class CamController : public engine::Behaviour {
public:
    static float movespeed;         ///< pan speed of the keys [Unit: m/s]
    static float zoomSpeed;         ///< wheel factor along the view direction [Unit: m/s per wheel unit]
    static float mouseSensitivity;  ///< mouse factor [Unit: degrees/s per axis unit]
    static float clampAngle;        ///< pitch limit [Unit: degrees] [Limit: >= 0]

    /// True once the four values were written in this process. The settings panel sets it
    /// whenever it writes them; until then a camera's start step takes them from the store.
    static bool tuningApplied;
    /// Sets the four values from the preference store, or to the defaults above when the store
    /// holds no settings (a stored "camMoveSpeed" of 0, as the settings panel counts it).
    static void applyStoredTuning();

    void onStart() override;
    void onFrame() override;

    float frameStep() const { return timescale; }  ///< [Unit: s] the step of the last free frame

    static void describe(engine::Fields<CamController>&) {}

private:
    void rotateCamera(float mouseX, float mouseY);

    float rotationY = 0.f;  ///< [Unit: deg] yaw, accumulated without wrapping
    float rotationX = 0.f;  ///< [Unit: deg] pitch, within ±clampAngle after every turn
    float timescale = 0.f;  ///< [Unit: s] length of this frame's step
    engine::Ref<CharacterPlacement> characterPlacer;
};

}  // namespace game

// Steps. Each frame moves by the scaled frame time, or by 1/30 s while the time scale is 0, so
// the camera still moves while the game is paused or the settings panel is open. While the
// placement grid view is shown the camera takes no input at all. The axes are those of the
// input module: "Mouse X" and "Mouse Y" are 0.1 per pixel of pointer movement, "Mouse
// ScrollWheel" 0.1 per wheel notch; so at 60 frames a second one notch moves zoomSpeed / 600
// metres (10 m at the default) and one pixel turns mouseSensitivity / 600 degrees.
//
// Rotation. The start step reads the yaw and pitch of the camera's local rotation (each in
// 0 … 360) and a drag sets its world rotation, so the camera belongs on an object whose parent
// is not turned. A pitch authored slightly upward (350°) jumps to +clampAngle on the first drag.
//
// Tuning. A level reached without the menu (a --scene run, tests, the demo) would see all
// four values at 0 and a dead camera; the start step therefore applies the stored values
// first when nothing has written them yet.
