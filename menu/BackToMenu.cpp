/*
 * Runs the return as a routine, so back() itself returns before the menu loads; without a
 * transition the wait still applies.
 */
#include "menu/BackToMenu.h"

#include "engine/core/Engine.h"

namespace game {

void BackToMenu::describe(engine::Fields<BackToMenu>& f) {
    f.field("transition", &BackToMenu::transition);
    f.op("back", &BackToMenu::back);
}

void BackToMenu::back() { startRoutine(goBack()); }

engine::Routine BackToMenu::goBack() {
    if (transition) transition->setTrigger("fade");
    co_await engine::wait(0.5f);
    engine::loadScene(0);
}

}  // namespace game
