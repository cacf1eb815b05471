#include "camera/CamController.h"

namespace game {

float CamController::movespeed = 0.f;
float CamController::zoomSpeed = 0.f;
float CamController::mouseSensitivity = 0.f;
float CamController::clampAngle = 0.f;

}  // namespace game
