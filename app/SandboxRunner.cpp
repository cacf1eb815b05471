/*
 * Plays one sandbox battle from a set-up file and reports it on stdout. The install step leaves
 * the set-up in static fields of the sandbox class and creates the module, so it runs before the
 * scene is loaded. After that the end of each frame watches the battle's started and ended flags,
 * prints the counts as game time passes, then the result, and asks the engine to quit.
 */
#include "app/SandboxRunner.h"

#include <cstdio>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "sandbox/Sandbox.h"

namespace app {

using game::Sandbox;
using game::Side;

bool SandboxRunner::install(engine::Engine& engine, const std::string& file, std::string& error) {
    // The kinds are checked against the sandbox scene's troops when it applies the set-up.
    game::SandboxSetup setup;
    if (!game::readSetupFile(file, {}, setup, error)) return false;
    Sandbox::pendingSetup = std::move(setup);
    Sandbox::startAtOnce = true;
    engine.module<SandboxRunner>();
    return true;
}

void SandboxRunner::frameEnd() {
    engine::Engine& e = engine::Engine::get();
    Sandbox* sandbox = Sandbox::instance.get();
    if (!sandbox) return;
    const float now = engine::time().gameTime();
    const auto line = [&](float t) {
        std::printf("t=%4.0fs  blue %5zu  red %5zu\n", double(t), sandbox->count(Side::Blue), sandbox->count(Side::Red));
        std::fflush(stdout);
    };
    if (sandbox->battleStarted) {
        if (start_ < 0.f) {
            start_ = now;
            nextReport_ = now;
            std::printf("sandbox: %zu blue against %zu red\n", sandbox->count(Side::Blue), sandbox->count(Side::Red));
        }
        if (now >= nextReport_) {
            line(now - start_);
            // Stepping from the planned time, not from now, keeps reports from drifting: one
            // printed at 1.01 s is still followed by one due at 2 s.
            nextReport_ += 1.f;
        }
        return;
    }
    if (sandbox->battleEnded && !reported_) {
        reported_ = true;
        line(now - start_);
        std::printf("sandbox: result: %s\n%s", sandbox->resultLine().c_str(), sandbox->lossesReport().c_str());
        std::fflush(stdout);
        endedAt_ = now;
    }
    if (!sandbox->battleStarted && !sandbox->battleEnded && start_ < 0.f && e.time().frameCount() > 2) {
        engine::logError("sandbox: the battle did not start (a side without units?)");
        e.quit();
    }
    if (reported_ && now - endedAt_ > 0.5f) e.quit();
}

}  // namespace app
