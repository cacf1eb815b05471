#pragma once
// Primitive objects made in code: a unit cube with its renderer and box collider.

#include <string>

#include "engine/core/Object.h"

namespace game {

engine::Object& createCube(std::string name);
/// Takes the collider off an object at once (it stops taking part in contacts and ray casts
/// now; the component itself goes at the end of the frame).
void removeCollider(engine::Object& object);

}  // namespace game
