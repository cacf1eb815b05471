/*
 * Gathers the state of a running engine into one JSON document and writes it to a file. The scene,
 * time and sound values come straight from the engine, the objects and the log from its own dump
 * functions, and the UI from a walk over the running objects here. The preferences are added as a
 * plain object keyed by name, and the file is opened only once the document is complete.
 */
#include "app/StateDumpFile.h"

#include <fstream>

#include "engine/audio/AudioListener.h"
#include "engine/core/Engine.h"
#include "engine/core/StateDump.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace app {
namespace {
// What the player sees of the UI: every label's text and every control's value, in creation
// order, with the object's path and whether it shows.
engine::Json dumpUi(const engine::Engine& engine) {
    engine::Json list = engine::Json::array();
    for (engine::Object* o : engine.runningObjects()) {
        for (const auto& c : o->components()) {
            engine::Json j;
            // The first matching type decides which values are written; a component of any other
            // kind is skipped before the shared path, type and active fields are added.
            if (auto* t = dynamic_cast<const engine::Text*>(c.get())) {
                j["text"] = t->text;
            } else if (auto* d = dynamic_cast<const engine::Dropdown*>(c.get())) {
                j["value"] = d->value();
                // The option's text is left out when the value lies past the end of the list, as
                // with value 0 in a dropdown without options.
                if (d->value() < int(d->options.size())) j["option"] = d->options[size_t(d->value())];
            } else if (auto* s = dynamic_cast<const engine::Slider*>(c.get())) {
                j["value"] = s->value();
                j["min"] = s->minValue();
                j["max"] = s->maxValue();
            } else if (auto* g = dynamic_cast<const engine::Toggle*>(c.get())) {
                j["isOn"] = g->isOn();
            } else {
                continue;
            }
            j["path"] = o->path();
            j["type"] = c->typeName();
            j["active"] = o->activeInHierarchy();
            list.push_back(std::move(j));
        }
    }
    return list;
}
}  // namespace

bool writeStateDump(const engine::Engine& engine, const std::string& path, std::string& error) {
    engine::Json doc;
    doc["scene"] = engine.activeSceneName();
    doc["sceneIndex"] = engine.activeSceneIndex();
    doc["buildScenes"] = engine.buildScenes();
    doc["timeScale"] = engine.time().timeScale();
    doc["listenerVolume"] = engine::AudioListener::volume();
    doc["objects"] = engine::dumpObjects(engine);
    doc["ui"] = dumpUi(engine);
    engine::Json prefs = engine::Json::object();
    for (const auto& e : engine::prefs().entries()) {
        // Each entry is stored with its own JSON type, so an integer 1 and a string "1" stay
        // distinguishable in the dump.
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
    // The replace handler puts a substitute character in place of invalid UTF-8; the default
    // handler would throw, and one bad label would cost the whole dump.
    out << doc.dump(2, ' ', false, engine::Json::error_handler_t::replace) << "\n";
    if (!out) {
        error = "cannot write the state dump to \"" + path + "\"";
        return false;
    }
    return true;
}

}  // namespace app
