/*
 * Draws one picture per unit template in two passes: template names are gathered from the .json
 * files of the content folder, then each is loaded and rendered. A template or picture that fails
 * lowers the final result but does not stop the loop, so it costs only its own picture.
 */
#include "app/Portraits.h"

#include <algorithm>
#include <filesystem>

#include "battle/Unit.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Renderer.h"

namespace app {

bool renderPortraits(engine::Engine& engine, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Checked once up front, since without the folder no picture could be written.
    if (ec) {
        engine::logError("cannot make the folder \"" + folder + "\": " + ec.message());
        return false;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(engine::contentDir() / "templates", ec))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    // Directory order is unspecified; sorting gives the same order of work and log lines on each
    // run.
    std::sort(names.begin(), names.end());
    engine.newScene("Portraits");
    bool ok = true;
    int made = 0;
    for (const auto& name : names) {
        engine::Object* t = engine.templateByName(name);
        if (!t) { ok = false; continue; }
        if (!t->get<game::Unit>()) continue;  // only unit templates have portraits
        std::string error;
        const fs::path file = fs::path(folder) / (name + ".png");
        if (!engine.module<engine::Renderer>().renderPortrait(*t, 128, file, error)) {
            engine::logError(error);
            ok = false;
            continue;
        }
        engine::logInfo("portrait written to " + file.string());
        ++made;
    }
    engine::logInfo(std::to_string(made) + " portraits");
    return ok;
}

}  // namespace app
