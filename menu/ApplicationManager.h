#pragma once
// Offers quitting the game to a button.

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class ApplicationManager : public engine::Behaviour {
public:
    void Quit();  ///< ends the game at the end of this frame

    static void describe(engine::Fields<ApplicationManager>& f) { f.op("Quit", &ApplicationManager::Quit); }
};

}  // namespace game
