// Skirmish: the game executable.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/Registration.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"

int main(int argc, char** argv) {
    // ---- options ----
    const app::ParseResult parsed = app::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "skirmish: %s\n%s", parsed.error.c_str(), app::usage().c_str());
        return 2;
    }
    const app::Options& options = parsed.options;
    if (options.help) {
        std::fputs(app::usage().c_str(), stdout);
        return 0;
    }

    // ---- create the engine ----
    engine::PrefStore::install(std::make_unique<engine::PrefStore>(options.prefs ? *options.prefs
                                                                                 : engine::PrefStore::defaultPath()));
    if (options.content) {
        if (!std::filesystem::is_directory(*options.content)) {
            std::fprintf(stderr, "skirmish: --content: \"%s\" is not a folder\n", options.content->c_str());
            return 2;
        }
        engine::setContentDir(*options.content);
    }
    engine::EngineOptions engineOptions;
    engineOptions.seed = options.seed.value_or(1);
    engine::Engine engine(engineOptions);
    app::registerAllTypes();

    // ---- load the first scene ----
    std::string first = options.scene.value_or("");
    if (first.empty()) {
        if (engine.buildScenes().empty()) {
            engine::logError("build.json lists no scenes");
            return 1;
        }
        first = engine.buildScenes().front();
    }
    if (!engine.loadSceneNow(first)) return 1;

    // ---- run the loop ----
    // Headless runs need an end: the frames or seconds asked for, else ten seconds.
    int frames = options.frames.value_or(-1);
    if (frames < 0) frames = int(options.seconds.value_or(10.f) / engine.fixedFrameTime() + 0.5f);
    for (int i = 0; i < frames && !engine.quitRequested(); ++i) engine.runFrame();

    // ---- exit ----
    engine::logInfo("ran " + std::to_string(engine.time().frameCount()) + " frames in scene \"" +
                    engine.activeSceneName() + "\"");
    return engine::Log::errorCount() > 0 ? 1 : 0;
}
