/*
 * Reads and writes materials as JSON and switches their shader by name. Shaders are held as plain
 * pointers to entries found through Shader, so a material never frees one.
 */
#include "engine/render/Material.h"

namespace engine {

bool Material::setShader(std::string_view name) {
    const Shader* s = Shader::find(name);
    if (!s) return false;
    shader = s;
    return true;
}

// Keys that are absent leave v as it was, so defaults survive. Reading stops at the first bad key,
// and fields read before it stay changed; a caller needing all or nothing must read into a copy.
bool Codec<Material>::read(Material& v, const Json& j, ReadContext& ctx) {
    if (!j.is_object()) return ctx.fail("expected a material: {\"color\": …, \"shader\": …}");
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        const bool ok = ctx.at(key, [&] {
            if (key == "color") return Codec<Color>::read(v.color, it.value(), ctx);
            if (key == "shader") {
                if (!it.value().is_string()) return ctx.fail("expected a shader name");
                const Shader* s = Shader::tryFind(it.value().get<std::string>());
                if (!s) {
                    std::string list;
                    // Joins the known shader names with commas, so the message tells a content
                    // writer what would have worked.
                    for (const Shader* each : Shader::all()) list += (list.empty() ? "" : ", ") + each->name();
                    return ctx.fail("no shader named " + engine::quoted(it.value().get<std::string>()) + " (the shaders are: " + list + ")");
                }
                v.shader = s;
                return true;
            }
            if (key == "texture") return Codec<std::shared_ptr<Texture>>::read(v.texture, it.value(), ctx);
            return ctx.fail("a material has no field " + engine::quoted(key) + " (it has color, shader, texture)");
        });
        if (!ok) return false;
    }
    return true;
}

Json Codec<Material>::write(const Material& v, WriteContext& w) {
    Json o = Json::object();
    o["color"] = Codec<Color>::write(v.color, w);
    o["shader"] = v.shader ? Json(v.shader->name()) : Json(nullptr);
    // The texture key is left out when there is none, which reads back as no texture into a fresh
    // material.
    if (v.texture) o["texture"] = v.texture->assetName();
    return o;
}

}  // namespace engine
