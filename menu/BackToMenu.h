#pragma once
// A back button's behaviour in scenes outside the menu: fades out, then loads the menu scene
// (build index 0).

#include "engine/anim/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class BackToMenu : public engine::Behaviour {
public:
    engine::Ref<engine::Animator> transition;  ///< fade overlay; trigger "fade"

    void back();  ///< starts the fade; the menu loads 0.5 s of game time later

    static void describe(engine::Fields<BackToMenu>& f);

private:
    engine::Routine goBack();
};

}  // namespace game
