#pragma once
// A drop shadow under the graphic of its object: a copy in `effectColor`, moved by
// `effectDistance` (x right, y up; (3, -3) falls to the lower right).

#include <glm/glm.hpp>

#include "engine/core/Fields.h"
#include "engine/ui/UiComponent.h"

namespace engine {

class Shadow final : public UiComponent {
public:
    Shadow() : UiComponent(Kind::Effect) {}

    Color     effectColor{0.f, 0.f, 0.f, 0.5f};
    glm::vec2 effectDistance{1.f, -1.f};  ///< [Unit: canvas units]
    bool      useGraphicAlpha = true;     ///< the shadow's alpha is also multiplied by the graphic's

    static void describe(Fields<Shadow>& f) {
        f.field("effectColor", &Shadow::effectColor).field("effectDistance", &Shadow::effectDistance);
        f.field("useGraphicAlpha", &Shadow::useGraphicAlpha);
    }
};

}  // namespace engine
