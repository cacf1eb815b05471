#pragma once
// Sits on each troop button and forwards its click to the scene's placement behaviour.

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class CharacterPlacement;

class CharacterSelector : public engine::Behaviour {
public:
    void onStart() override;
    /// Selects the troop whose index is this button's name.
    void Select();

    static void describe(engine::Fields<CharacterSelector>& f) { f.op("Select", &CharacterSelector::Select); }

private:
    engine::Ref<CharacterPlacement> characterPlacer;
};

}  // namespace game
