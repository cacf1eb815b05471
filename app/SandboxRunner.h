#pragma once
// `--sandbox FILE`: plays the battle of a saved sandbox set-up, printing one line per second of
// game time (time and units left per side) and the result with the losses, then quits. For
// balance work, so it runs headless as fast as the machine allows.

#include <string>

#include "engine/core/Module.h"

namespace engine {
class Engine;
}

namespace app {

class SandboxRunner : public engine::Module {
public:
    /// Reads the set-up and arranges for the sandbox scene to start its battle with it; false
    /// with a message naming the file when it cannot be read.
    static bool install(engine::Engine& engine, const std::string& file, std::string& error);

    int order() const override { return 2000; }
    void frameEnd() override;

private:
    bool  reported_ = false;
    float start_ = -1.f;
    float nextReport_ = 0.f;
    float endedAt_ = -1.f;
};

/// The scene of the sandbox.
inline constexpr const char* sandboxScene = "Sandbox";

}  // namespace app
