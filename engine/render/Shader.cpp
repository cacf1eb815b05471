/*
 * Holds the fixed set of shader descriptions in one table, built on first use, and answers lookups
 * by name from it. The pointers handed out refer to table entries that stay until the program
 * ends, so callers do not own them.
 */
#include "engine/render/Shader.h"

#include <memory>

#include "engine/core/Log.h"

namespace engine {
namespace {
const std::vector<std::unique_ptr<Shader>>& table() {
    static const std::vector<std::unique_ptr<Shader>> shaders = [] {
        std::vector<std::unique_ptr<Shader>> s;
        // Lit must stay first, since lit() returns the front entry as the default.
        s.push_back(std::make_unique<Shader>("Lit", ShaderModel::Lit, BlendMode::Opaque));
        s.push_back(std::make_unique<Shader>("Unlit", ShaderModel::Unlit, BlendMode::Opaque));
        s.push_back(std::make_unique<Shader>("Unlit/UnlitAlphaWithFade", ShaderModel::Unlit, BlendMode::Alpha));
        s.push_back(std::make_unique<Shader>("Particles/Alpha", ShaderModel::Particle, BlendMode::Alpha));
        s.push_back(std::make_unique<Shader>("Particles/Additive", ShaderModel::Particle, BlendMode::Additive));
        return s;
    }();
    return shaders;
}
}  // namespace

const Shader* Shader::tryFind(std::string_view name) {
    // Names must match exactly, including case and any prefix before the slash.
    for (const auto& s : table())
        if (s->name() == name) return s.get();
    return nullptr;
}

const Shader* Shader::find(std::string_view name) {
    if (const Shader* s = tryFind(name)) return s;
    std::string list;
    // Lists the valid names so the error line shows what could have been written instead.
    for (const auto& s : table()) list += (list.empty() ? "" : ", ") + s->name();
    logError("no shader named \"" + std::string(name) + "\" (the shaders are: " + list + ")");
    return nullptr;
}

const Shader* Shader::lit() { return table().front().get(); }

const std::vector<const Shader*>& Shader::all() {
    static const std::vector<const Shader*> list = [] {
        std::vector<const Shader*> l;
        for (const auto& s : table()) l.push_back(s.get());
        return l;
    }();
    return list;
}

}  // namespace engine
