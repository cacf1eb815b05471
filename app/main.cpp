// Skirmish: the game executable.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/DemoPlayer.h"
#include "app/Options.h"
#include "app/Portraits.h"
#include "app/Registration.h"
#include "app/Services.h"
#include "app/StateDumpFile.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/input/InputScript.h"
#include "engine/input/SdlInput.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "meta/AdsManager.h"

namespace {
int fail(const std::string& message, int code) {
    std::fprintf(stderr, "skirmish: %s\n", message.c_str());
    return code;
}
}  // namespace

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
    if (options.content) {
        if (!std::filesystem::is_directory(*options.content))
            return fail("--content: \"" + *options.content + "\" is not a folder", 2);
        engine::setContentDir(*options.content);
    }

    // ---- create the engine ----
    engine::PrefStore::install(std::make_unique<engine::PrefStore>(options.prefs ? *options.prefs
                                                                                 : engine::PrefStore::defaultPath()));
    if (options.level) engine::prefs().setInt("level", *options.level);
    engine::EngineOptions engineOptions;
    engineOptions.seed = options.seed.value_or(1);
    engine::Engine engine(engineOptions);
    engine::Screen::setSize(options.width, options.height);
    app::registerAllTypes();

    if (options.input) {  // a malformed script is refused before the run starts
        std::string error;
        auto script = engine::InputScript::load(*options.input, error);
        if (!script) return fail(error, 2);
        engine.module<engine::Input>().addSource(std::move(script));
    }

    // ---- the window (none when headless) ----
    std::unique_ptr<engine::Window> window;
    if (options.mode != app::RunMode::Headless) {
        engine::WindowOptions w;
        w.width = options.width;
        w.height = options.height;
        w.mode = options.mode == app::RunMode::Windowed    ? engine::WindowMode::Windowed
                 : options.mode == app::RunMode::Offscreen ? engine::WindowMode::Offscreen
                                                           : engine::WindowMode::Auto;
        std::string error;
        window = engine::Window::open(w, error);
        if (!window) return fail("cannot open the game window: " + error, 1);
        if (!engine.module<engine::Renderer>().attachWindow(*window, error)) return fail(error, 1);
        engine::Renderer& renderer = engine.module<engine::Renderer>();
        window->setEventCallback([&renderer](const void* event) {
            renderer.handleEvent(event);
            engine::feedSdlEvent(event);
        });
        if (window->mode() == engine::WindowMode::Windowed) engine::AudioSystem::useSdlDevice();
        engine::logInfo("window: " + std::string(window->mode() == engine::WindowMode::Windowed ? "windowed" : "offscreen") +
                        ", " + window->glDescription());
    }
    const bool realTime = window && window->mode() == engine::WindowMode::Windowed;
    // Mobile play is decided before any scene is read: the level scenes switch their touch objects on.
    engine::Screen::setTouchScreen(options.touch || (window && engine::sdlHasTouchScreen()));
    if (std::string error; !app::installServices(options, engine::prefs().path(), realTime, window != nullptr, error))
        return fail(error, 2);

    if (options.portraits) return app::renderPortraits(engine, *options.portraits) ? 0 : 1;

    // ---- load the first scene ----
    std::string first = options.scene.value_or("");
    if (first.empty() && options.demo) first = app::currentLevelScene();
    if (first.empty()) {
        if (engine.buildScenes().empty()) return fail("build.json lists no scenes", 1);
        first = engine.buildScenes().front();
    }
    if (options.demo) app::DemoPlayer::install(engine, options.screenshot.value_or(""), options.demoBudget.value_or(-1));
    if (!engine.loadSceneNow(first)) return 1;
    game::AdsManager::ensureInScene();  // a level started directly gets an advertising manager too

    // ---- run the loop ----
    // A run ends when the game quits, the window closes, or after the frames or seconds asked
    // for; a headless or offscreen run without either stops after ten seconds (a demo runs to
    // its result).
    int frames = options.frames.value_or(-1);
    if (frames < 0 && options.seconds) frames = int(*options.seconds / engine.fixedFrameTime() + 0.5f);
    if (frames < 0 && !realTime) frames = options.demo ? 60 * 60 * 10 : int(10.f / engine.fixedFrameTime());
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    for (int i = 0; (frames < 0 || i < frames) && !engine.quitRequested(); ++i) {
        if (window) {
            window->pumpEvents();
            if (window->quitRequested()) break;
        }
        if (realTime) {
            const auto now = Clock::now();
            engine.runFrame(std::chrono::duration<float>(now - last).count());
            last = now;
        } else {
            engine.runFrame();
        }
        if (window) window->swap();
    }

    // ---- exit ----
    engine::logInfo("ran " + std::to_string(engine.time().frameCount()) + " frames in scene \"" +
                    engine.activeSceneName() + "\"");
    int code = engine::Log::errorCount() > 0 ? 1 : 0;
    if (window && options.screenshot && !options.demo) {
        std::string error;
        if (engine.module<engine::Renderer>().saveScreenshot(*options.screenshot, error))
            engine::logInfo("screenshot written to " + *options.screenshot);
        else
            code = (engine::logError(error), 1);
    }
    if (window && options.stats) std::printf("%s", engine.module<engine::Renderer>().summary().report().c_str());
    if (options.dumpState) {
        std::string error;
        if (!app::writeStateDump(engine, *options.dumpState, error)) code = (engine::logError(error), 1);
    }
    return code;
}
