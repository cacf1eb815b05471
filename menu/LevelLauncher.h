#pragma once
// The simple title screen's buttons: play the level the store says is current, or go back to
// the title screen. Fades through an optional overlay first.

#include "engine/anim/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class LevelLauncher : public engine::Behaviour {
public:
    engine::Ref<engine::Animator> transition;  ///< optional fade overlay; trigger "fade"

    /// Loads the scene of the stored level ("level", 0 when absent), or "End screen" past the last.
    void playCurrentLevel();
    /// Loads the title screen (build index 0).
    void goToMenu();

    static void describe(engine::Fields<LevelLauncher>& f);

private:
    engine::Routine fadeThenLoad(std::string scene);
};

}  // namespace game
