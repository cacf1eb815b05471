#pragma once
// A light. The renderer uses the brightest live directional light as the sun: its direction is
// the object's forward axis.

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {

enum class LightType { Directional };

class Light final : public Component {
public:
    LightType type = LightType::Directional;
    Color     color{1.f, 0.96f, 0.88f, 1.f};  ///< sRGB
    float     intensity = 1.f;        ///< [Limit: >= 0] multiplies the colour
    bool      shadows = true;         ///< casts shadows (when the quality level has shadows)
    float     shadowStrength = 0.75f; ///< [Limit: 0 … 1] how much of the sun a shadow takes away

    /// The brightest live directional light, or null.
    static Light* sun();
    glm::vec3 direction() const;  ///< unit vector the light travels along (world)

    static void describe(Fields<Light>& f);
};

}  // namespace engine
