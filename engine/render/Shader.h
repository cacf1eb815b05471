#pragma once
// Shaders by name. A shader here is a description (how a material is lit and blended); the GL
// programs behind it live in the renderer and exist only when a GL context does.
//
//   "Lit"                        sun with soft shadows, hemispheric ambient, fog; opaque
//   "Unlit"                      flat colour; opaque
//   "Unlit/UnlitAlphaWithFade"   flat colour with alpha, blended, drawn after the opaque scene
//   "Particles/Alpha"            camera-facing particle quads, blended
//   "Particles/Additive"         camera-facing particle quads, added to what lies behind

#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class ShaderModel { Lit, Unlit, Particle };
enum class BlendMode { Opaque, Alpha, Additive };

class Shader {
public:
    const std::string& name() const { return name_; }
    ShaderModel model() const { return model_; }
    BlendMode   blend() const { return blend_; }
    bool        transparent() const { return blend_ != BlendMode::Opaque; }

    /// The shader of that name; null, with an error line naming it, when there is none.
    static const Shader* find(std::string_view name);
    /// The same without the error line (for probing).
    static const Shader* tryFind(std::string_view name);
    static const Shader* lit();  ///< the default shader of new materials
    static const std::vector<const Shader*>& all();

    Shader(std::string name, ShaderModel model, BlendMode blend) : name_(std::move(name)), model_(model), blend_(blend) {}

private:
    std::string name_;
    ShaderModel model_;
    BlendMode   blend_;
};

}  // namespace engine
