#pragma once
// The keyboard-and-mouse camera of a level scene. Its four tuning values are shared by every
// instance for the life of the process; the settings panel writes them.

#include "engine/core/Behaviour.h"

namespace game {

class CamController : public engine::Behaviour {
public:
    static float movespeed;         ///< pan speed of the keys [Unit: m/s]
    static float zoomSpeed;         ///< wheel factor along the view direction [Unit: m/s per wheel unit]
    static float mouseSensitivity;  ///< mouse factor [Unit: degrees/s per axis unit]
    static float clampAngle;        ///< pitch limit [Unit: degrees] [Limit: >= 0]
};

}  // namespace game
