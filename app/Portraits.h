#pragma once

#include <string>

namespace engine {
class Engine;
}

namespace app {

/// Renders every unit template of content/templates to `folder`/<template name>.png (the troop
/// buttons' pictures). False when a template cannot load or a picture cannot be written.
bool renderPortraits(engine::Engine& engine, const std::string& folder);

}  // namespace app
