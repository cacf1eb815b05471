/*
 * Builds JSON arrays from the running objects and the log lines, one entry for each, in the order
 * in which the engine and the log list them.
 */
#include "engine/core/StateDump.h"

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {

Json dumpObjects(const Engine& engine) {
    Json list = Json::array();
    for (Object* o : engine.runningObjects()) {
        Json j;
        j["name"] = o->name();
        j["path"] = o->path();
        j["tag"] = o->tag();
        j["active"] = o->activeInHierarchy();
        const glm::vec3 p = o->transform().position();
        j["position"] = {p.x, p.y, p.z};
        Json behaviours = Json::array();
        for (const auto& c : o->components()) {
            // Other components are left out of the dump, fields and all.
            if (!dynamic_cast<const Behaviour*>(c.get())) continue;
            Json b;
            b["type"] = c->typeName();
            b["fields"] = writeComponentFields(*c);
            behaviours.push_back(std::move(b));
        }
        // An object without behaviours has no such key rather than an empty array, so readers must
        // check for it.
        if (!behaviours.empty()) j["behaviours"] = std::move(behaviours);
        list.push_back(std::move(j));
    }
    return list;
}

Json dumpLog() {
    Json list = Json::array();
    for (const auto& line : Log::lines())
        list.push_back({{"level", line.level == LogLevel::Error ? "error" : "info"}, {"text", line.text}});
    return list;
}

}  // namespace engine
