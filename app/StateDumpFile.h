#pragma once

#include <string>

namespace engine {
class Engine;
}

namespace app {

/// Writes the state dump (objects, "prefs", log) to `path`; false with `error` when it cannot.
bool writeStateDump(const engine::Engine& engine, const std::string& path, std::string& error);

}  // namespace app
