// Skirmish: the game executable.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/DemoPlayer.h"
#include "app/Options.h"
#include "app/Portraits.h"
#include "app/Registration.h"
#include "app/Replay.h"
#include "app/SandboxRunner.h"
#include "app/Services.h"
#include "app/StateDumpFile.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/core/Workers.h"
#include "engine/input/Input.h"
#include "engine/input/InputScript.h"
#include "engine/input/SdlInput.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "meta/AdsManager.h"

namespace {
// Prints the message and hands the code back, so that a caller can leave main in one statement.
// Code 2 stands for bad options or input files, 1 for a failure while setting up the run.
int fail(const std::string& message, int code) {
    std::fprintf(stderr, "skirmish: %s\n", message.c_str());
    return code;
}

// A replay in a window: its keys steer the playback and never reach the game.
struct ReplayControls {
    app::ReplayPlayback playback;
    engine::SdlInput keys;

    // The events go through an input collector of its own, apart from the engine's, which is what
    // keeps them from the game. Only key presses are offered to the playback, and the status is
    // printed only when a press changed something it steers.
    void feed(const void* sdlEvent) {
        keys.feed(sdlEvent);
        std::vector<engine::InputEvent> events;
        keys.collect(events);
        for (const engine::InputEvent& e : events)
            if (e.type == engine::InputEvent::Type::KeyDown && playback.key(e.key.name()))
                std::fprintf(stderr, "replay: %s\n", playback.status().c_str());
    }
};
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

    // ---- a recording to play back ----
    std::optional<app::Replay> replay;
    if (options.replay) {
        std::string error;
        replay = app::loadReplay(*options.replay, error);
        if (!replay) return fail(error, 2);
        // This parse is only a check and its result is dropped: a malformed recording is refused
        // before a window opens. The script is parsed again for each engine below, because the
        // input module takes ownership of its source.
        if (!engine::InputScript::parse(replay->text, replay->file, error)) return fail(error, 2);
        const std::string here = app::contentHash(engine::contentDir());
        if (here != replay->start.contentHash)
            std::fprintf(stderr, "skirmish: %s was recorded with other content (content hash %s, this content %s); playing on\n",
                         replay->file.c_str(), replay->start.contentHash.c_str(), here.c_str());
    }
    engine::Workers::setThreads(options.threads.value_or(0));
    // The recorded pointer positions refer to the recorded screen size, so a replay takes its size
    // from the recording and ignores the options.
    const int width = replay ? replay->start.width : options.width;
    const int height = replay ? replay->start.height : options.height;

    // ---- the window (none when headless) ----
    std::unique_ptr<engine::Window> window;
    if (options.mode != app::RunMode::Headless) {
        engine::WindowOptions w;
        w.width = width;
        w.height = height;
        w.mode = options.mode == app::RunMode::Windowed    ? engine::WindowMode::Windowed
                 : options.mode == app::RunMode::Offscreen ? engine::WindowMode::Offscreen
                                                           : engine::WindowMode::Auto;
        std::string error;
        window = engine::Window::open(w, error);
        if (!window) return fail("cannot open the game window: " + error, 1);
    }
    // The opened window is asked, not the option, since the automatic mode is settled only when
    // the window opens. True means that frames follow the wall clock.
    const bool realTime = window && window->mode() == engine::WindowMode::Windowed;
    // Declared outside the loop so that a chosen speed or pause survives a restart of the replay.
    ReplayControls controls;

    int code = 0;
    do {  // a replay restarted from its window plays again on a fresh engine
        // Clears the restart request and the time still owed. Without this the frame loop would
        // break at once on the second pass, and the outer loop would never end.
        controls.playback.restarted();

        // ---- create the engine ----
        if (replay) {
            // Each pass gets a new store in memory filled from the recording, so a restart does
            // not see what the previous pass wrote.
            engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
            std::string error;
            if (!app::restorePrefs(replay->start.prefsJson, error)) return fail(replay->file + ": not a recording: " + error, 2);
        } else {
            engine::PrefStore::install(std::make_unique<engine::PrefStore>(options.prefs ? *options.prefs
                                                                                         : engine::PrefStore::defaultPath()));
            // Written into the store before the engine exists, so the scenes find it there and a
            // recording's preference snapshot includes it. A replay ignores the option.
            if (options.level) engine::prefs().setInt("level", *options.level);
        }
        engine::EngineOptions engineOptions;
        engineOptions.seed = replay ? replay->start.seed : options.seed.value_or(1);
        engine::Engine engine(engineOptions);
        engine::Screen::setSize(width, height);
        app::registerAllTypes();

        if (options.input) {  // a malformed script is refused before the run starts
            std::string error;
            auto script = engine::InputScript::load(*options.input, error);
            if (!script) return fail(error, 2);
            engine.module<engine::Input>().addSource(std::move(script));
        }
        if (replay) {
            std::string error;
            engine.module<engine::Input>().addSource(engine::InputScript::parse(replay->text, replay->file, error));
        }

        if (window) {
            std::string error;
            if (!engine.module<engine::Renderer>().attachWindow(*window, error)) return fail(error, 1);
            engine::Renderer& renderer = engine.module<engine::Renderer>();
            // In a replay the window's events reach the renderer and the playback controls but not
            // the engine's input, which is fed by the recorded script alone. The callback refers
            // to this pass's renderer, so each pass sets its own.
            if (replay)
                window->setEventCallback([&renderer, &controls](const void* event) {
                    renderer.handleEvent(event);
                    controls.feed(event);
                });
            else
                window->setEventCallback([&renderer](const void* event) {
                    renderer.handleEvent(event);
                    engine::feedSdlEvent(event);
                });
            if (window->mode() == engine::WindowMode::Windowed) engine::AudioSystem::useSdlDevice();
            engine::logInfo("window: " + std::string(window->mode() == engine::WindowMode::Windowed ? "windowed" : "offscreen") +
                            ", " + window->glDescription());
        }

        // Mobile play is decided before any scene is read: the level scenes switch their touch objects on.
        engine::Screen::setTouchScreen(options.touch || (window && engine::sdlHasTouchScreen()));
        if (std::string error; !app::installServices(options, engine::prefs().path(), realTime, window != nullptr, error))
            return fail(error, 2);

        // Portraits need the engine and the services but no scene, so this run ends here with its
        // own exit code.
        if (options.portraits) return app::renderPortraits(engine, *options.portraits) ? 0 : 1;

        // ---- load the first scene ----
        std::string first = replay ? replay->start.scene : options.scene.value_or("");
        if (options.sandbox) {
            std::string error;
            if (!app::SandboxRunner::install(engine, *options.sandbox, error)) return fail(error, 2);
            if (first.empty()) first = app::sandboxScene;
        }
        if (first.empty() && options.demo) first = app::currentLevelScene();
        if (first.empty()) {
            if (engine.buildScenes().empty()) return fail("build.json lists no scenes", 1);
            first = engine.buildScenes().front();
        }
        if (options.demo)
            app::DemoPlayer::install(engine, options.screenshot.value_or(""), options.demoBudget.value_or(-1), true,
                                     options.demoRandom);
        else if (options.record || replay) app::DemoPlayer::install(engine, "", -1, false);  // the battle lines
        app::ReplayRecorder* recorder = nullptr;
        if (options.record) {
            // The snapshot is taken before the first scene loads, because anything the scene
            // stores while starting must not count as part of the starting state. The seed comes
            // from the engine's options, so it is the one really used.
            app::ReplayStart start;
            start.seed = engineOptions.seed;
            start.contentHash = app::contentHash(engine::contentDir());
            start.scene = first;
            start.width = width;
            start.height = height;
            start.prefsJson = app::prefsSnapshot();
            recorder = &app::ReplayRecorder::install(engine, *options.record, start);
        }
        if (!engine.loadSceneNow(first)) return 1;
        game::AdsManager::ensureInScene();  // a level started directly gets an advertising manager too

        // ---- run the loop ----
        // A run ends when the game quits, the window closes, or after the frames or seconds asked
        // for; a headless or offscreen run without either stops after ten seconds (a demo runs to
        // its result). A replay runs the recorded frames with their recorded times.
        int frames = replay ? int(replay->frameTimes.size()) : options.frames.value_or(-1);
        // Adding a half before the cut rounds to the nearest frame. With a frame time of 1/60 s, 2
        // s gives about 120.5 and so 120 frames, even if the division lands slightly below 120.
        if (frames < 0 && options.seconds) frames = int(*options.seconds / engine.fixedFrameTime() + 0.5f);
        // Only a run in a real window may keep -1, which means no limit. A demo or sandbox gets
        // 36000 frames as a ceiling, ten minutes at 60 frames per second, in case it never quits
        // by itself.
        if (frames < 0 && !realTime) frames = options.demo || options.sandbox ? 60 * 60 * 10 : int(10.f / engine.fixedFrameTime());
        using Clock = std::chrono::steady_clock;
        // Started after the scene has loaded, so the loading time does not count into the first
        // frame.
        auto last = Clock::now();
        // The counter advances in the body because it counts frames run, not passes: a replay in a
        // window may run none or several in one pass.
        for (int i = 0; (frames < 0 || i < frames) && !engine.quitRequested();) {
            if (window) {
                window->pumpEvents();
                if (window->quitRequested() || controls.playback.restartAsked()) break;
            }
            const auto now = Clock::now();
            const float real = std::chrono::duration<float>(now - last).count();
            last = now;
            if (replay && realTime) {
                // Whole recorded frames as the playback speed allows; between them the same frame again.
                const int due = controls.playback.framesDue(real, replay->frameTimes, size_t(i));
                // With the counter at 10 and three frames due, this runs recorded frames 10, 11
                // and 12 and leaves the counter at 13.
                for (int k = 0; k < due; ++k) engine.runFrame(replay->frameTimes[size_t(i++)]);
                // Nothing is due when the playback is paused or slowed. Drawing without advancing
                // gives the swap below a picture and leaves the game state alone.
                if (due == 0) engine.module<engine::Renderer>().frameRender();
            } else if (replay) {
                // Away from the wall clock a replay runs one recorded frame per pass with no
                // waiting, each with its recorded time.
                engine.runFrame(replay->frameTimes[size_t(i++)]);
            } else if (realTime) {
                engine.runFrame(real);
                ++i;
            } else {
                engine.runFrame();
                ++i;
            }
            if (window) window->swap();
        }
        // In a do loop, continue jumps to the condition. The request is still set there, so a new
        // pass begins, and the exit steps below are skipped for the abandoned one.
        if (controls.playback.restartAsked()) {
            std::fprintf(stderr, "replay: from the start\n");
            continue;
        }

        // ---- exit ----
        engine::logInfo("ran " + std::to_string(engine.time().frameCount()) + " frames in scene \"" +
                        engine.activeSceneName() + "\"");
        // Any error logged during the run makes the exit code 1, even if the run reached its end.
        // The steps below can raise the code to 1 but never reset it.
        code = engine::Log::errorCount() > 0 ? 1 : 0;
        if (recorder) {
            std::string error;
            // The comma expression logs the error and yields 1 as the new code.
            if (!recorder->write(error)) code = (engine::logError(error), 1);
            else std::fprintf(stderr, "skirmish: %d frames recorded to %s\n", recorder->frames(), options.record->c_str());
        }
        // A demo is left out because its player was given the screenshot path when it was
        // installed.
        if (window && options.screenshot && !options.demo) {
            std::string error;
            if (engine.module<engine::Renderer>().saveScreenshot(*options.screenshot, error))
                engine::logInfo("screenshot written to " + *options.screenshot);
            else
                code = (engine::logError(error), 1);
        }
        if (window && options.stats) std::printf("%s", engine.module<engine::Renderer>().summary().report().c_str());
        // The dump comes last, while the engine is still alive, so messages logged by the steps
        // above are already in the log when it is written.
        if (options.dumpState) {
            std::string error;
            if (!app::writeStateDump(engine, *options.dumpState, error)) code = (engine::logError(error), 1);
        }
    } while (controls.playback.restartAsked());
    return code;
}
