/*
 * Both operations pick a scene name, set the time scale to 1 and hand the name to one shared
 * routine.
 */
#include "menu/LevelLauncher.h"

#include "engine/core/Engine.h"
#include "engine/prefs/PrefStore.h"
#include "placement/LevelData.h"

namespace game {

void LevelLauncher::describe(engine::Fields<LevelLauncher>& f) {
    f.field("transition", &LevelLauncher::transition);
    f.op("playCurrentLevel", &LevelLauncher::playCurrentLevel).op("goToMenu", &LevelLauncher::goToMenu);
}

void LevelLauncher::playCurrentLevel() {
    const int level = engine::prefs().getInt("level", 0);
    auto data = LevelData::load();
    std::string scene = "End screen";
    // With 3 levels, stored values 0 to 2 pick a level; 3, -1 or a missing catalogue keep "End
    // screen".
    if (data && level >= 0 && level < int(data->levels.size())) scene = data->levels[size_t(level)].scene;
    engine::time().setTimeScale(1.f);
    startRoutine(fadeThenLoad(scene));
}

void LevelLauncher::goToMenu() {
    engine::time().setTimeScale(1.f);
    const auto& scenes = engine::Engine::get().buildScenes();
    startRoutine(fadeThenLoad(scenes.empty() ? "Menu" : scenes.front()));
}

// The name is taken by value because the routine still needs it after the caller's string is gone.
engine::Routine LevelLauncher::fadeThenLoad(std::string scene) {
    if (transition) transition->setTrigger("fade");
    co_await engine::wait(0.5f);
    engine::loadScene(scene);
}

}  // namespace game
