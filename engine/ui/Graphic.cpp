/*
 * Combines colour, tint and group alpha for drawing; only the alpha is clamped, so colour channels
 * may exceed 1.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/core/Object.h"
#include "engine/ui/RectTransform.h"

namespace engine {

Color Graphic::drawColor() const {
    return {color.r * tint_.r, color.g * tint_.g, color.b * tint_.b,
            std::clamp(color.a * tint_.a * groupAlpha_, 0.f, 1.f)};
}

RectTransform* Graphic::rectTransform() const { return object().get<RectTransform>(); }

}  // namespace engine
