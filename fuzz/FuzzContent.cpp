// The content loader on arbitrary JSON: as a scene, as a template, and as the level catalogue.
// A clean error or a built object is fine; a crash, a hang or a sanitizer report is a finding.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Registration.h"
#include "engine/core/Assets.h"
#include "engine/core/ContentLoader.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/prefs/PrefStore.h"
#include "placement/LevelData.h"

namespace {
engine::Engine* fuzzEngine() {
    // Kept to the end of the process: the engine outlives the static caches it clears when it goes.
    static engine::Engine* eng = [] {
        engine::Log::setEcho(false);
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
        auto e = std::make_unique<engine::Engine>();
        app::registerAllTypes();
        return e.release();
    }();
    return eng;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzEngine();
    engine::Log::clear();
    engine::Json doc;
    std::string error;
    if (!engine::parseJson(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json", doc, error))
        return 0;
    {
        std::vector<std::unique_ptr<engine::Object>> roots;
        engine::ContentLoader::buildScene(doc, "scenes/Fuzz.json", roots, error);
    }
    engine::ContentLoader::buildObject(doc, "templates/Fuzz.json", error);
    game::LevelData catalogue;
    engine::ReadContext ctx;
    ctx.file = "resources/Fuzz.json";
    engine::Codec<game::LevelData>::read(catalogue, doc, ctx);
    return 0;
}
