#pragma once
// Opens a scene by name from a button: the menu's way into scenes that are not levels of the
// catalogue, such as the castle defence.

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class SceneLauncher : public engine::Behaviour {
public:
    /// Loads `scene` at the start of the next frame, at the normal time scale.
    void open(const std::string& scene);

    static void describe(engine::Fields<SceneLauncher>& f) { f.op("open", &SceneLauncher::open); }
};

}  // namespace game
