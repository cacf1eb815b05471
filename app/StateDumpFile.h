#pragma once

#include <string>

namespace engine {
class Engine;
}

namespace app {

/// Writes the state dump to `path`: the active scene, its build index and the build list, the
/// time scale and listener volume, the objects, the UI's texts and control values ("ui"), the
/// stored prefs and the log; false with `error` when it cannot.
bool writeStateDump(const engine::Engine& engine, const std::string& path, std::string& error);

}  // namespace app
