// The input-script parser on arbitrary bytes; a script that parses is also played for a few frames.

#include <cstdint>
#include <memory>
#include <string>

#include "app/Registration.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/input/InputScript.h"
#include "engine/prefs/PrefStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Kept to the end of the process: the engine outlives the static caches it clears when it goes.
    static engine::Engine* eng = [] {
        engine::Log::setEcho(false);
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
        auto e = std::make_unique<engine::Engine>();
        app::registerAllTypes();
        e->loadSceneNow("Menu");
        return e.release();
    }();
    (void)eng;
    engine::Log::clear();
    std::string error;
    auto script = engine::InputScript::parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json", error);
    if (!script) return 0;
    // Only the script's collection of events is played: the menu's buttons stay as they are.
    std::vector<engine::InputEvent> events;
    for (int frame = 0; frame < 8 && !script->finished(); ++frame) {
        events.clear();
        script->collect(events);
    }
    return 0;
}
