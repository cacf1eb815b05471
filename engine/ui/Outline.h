#pragma once
// An outline around the graphic of its object: four copies in `effectColor`, moved by
// ±effectDistance.x and ±effectDistance.y (one to each diagonal), behind the graphic.

#include <glm/glm.hpp>

#include "engine/core/Fields.h"
#include "engine/ui/UiComponent.h"

namespace engine {

class Outline final : public UiComponent {
public:
    Outline() : UiComponent(Kind::Effect) {}

    Color     effectColor{0.f, 0.f, 0.f, 0.5f};
    glm::vec2 effectDistance{1.f, -1.f};  ///< [Unit: canvas units]
    bool      useGraphicAlpha = true;     ///< the outline's alpha is also multiplied by the graphic's

    static void describe(Fields<Outline>& f) {
        f.field("effectColor", &Outline::effectColor).field("effectDistance", &Outline::effectDistance);
        f.field("useGraphicAlpha", &Outline::useGraphicAlpha);
    }
};

}  // namespace engine
