/*
 * Sets the time scale to 1 before the load, so a paused menu does not hand its pause on.
 */
#include "menu/SceneLauncher.h"

#include "engine/core/Engine.h"

namespace game {

void SceneLauncher::open(const std::string& scene) {
    engine::Engine::get().time().setTimeScale(1.f);
    engine::loadScene(scene);
}

}  // namespace game
