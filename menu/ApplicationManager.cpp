/*
 * Passes a button's quit request on to the running engine.
 */
#include "menu/ApplicationManager.h"

#include "engine/core/Engine.h"

namespace game {

void ApplicationManager::Quit() { engine::Engine::get().quit(); }

}  // namespace game
