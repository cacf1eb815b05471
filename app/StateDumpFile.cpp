#include "app/StateDumpFile.h"

#include <fstream>

#include "engine/core/Engine.h"
#include "engine/core/StateDump.h"
#include "engine/prefs/PrefStore.h"

namespace app {

bool writeStateDump(const engine::Engine& engine, const std::string& path, std::string& error) {
    engine::Json doc;
    doc["scene"] = engine.activeSceneName();
    doc["objects"] = engine::dumpObjects(engine);
    engine::Json prefs = engine::Json::object();
    for (const auto& e : engine::prefs().entries()) {
        switch (e.kind) {
            case engine::PrefEntry::Kind::Int: prefs[e.key] = e.i; break;
            case engine::PrefEntry::Kind::Float: prefs[e.key] = e.f; break;
            case engine::PrefEntry::Kind::String: prefs[e.key] = e.s; break;
        }
    }
    doc["prefs"] = std::move(prefs);
    doc["log"] = engine::dumpLog();
    std::ofstream out(path);
    if (!out) {
        error = "cannot write the state dump to \"" + path + "\"";
        return false;
    }
    out << doc.dump(2, ' ', false, engine::Json::error_handler_t::replace) << "\n";
    if (!out) {
        error = "cannot write the state dump to \"" + path + "\"";
        return false;
    }
    return true;
}

}  // namespace app
