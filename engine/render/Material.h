#pragma once
// A material: a colour, a shader chosen by name and an optional texture. A value type: each
// renderer owns its own materials, so changing one changes only that renderer.
//
// In content:  {"color": [1, 0, 0], "shader": "Lit", "texture": "Grass"}  (every key optional).

#include <memory>
#include <string_view>

#include "engine/core/Fields.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace engine {

class Material {
public:
    Color         color{1.f, 1.f, 1.f, 1.f};  ///< sRGB colour and alpha, each 0 … 1
    const Shader* shader = Shader::lit();     ///< null draws as a magenta error colour
    std::shared_ptr<Texture> texture;         ///< multiplied with the colour; null: none

    Material() = default;
    explicit Material(Color c, const Shader* s = Shader::lit()) : color(c), shader(s) {}

    /// Sets the shader by name; an unknown name leaves the shader alone, logs an error line and
    /// returns false.
    bool setShader(std::string_view name);
    const char* shaderName() const { return shader ? shader->name().c_str() : ""; }
    bool operator==(const Material&) const = default;
};

template <> struct Codec<Material> {
    static bool read(Material& v, const Json& j, ReadContext& ctx);
    static Json write(const Material& v, WriteContext& w);
    static void copy(Material& d, const Material& s, const CopyMap&) { d = s; }
};

}  // namespace engine
