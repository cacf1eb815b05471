#pragma once
// A UI text label: a string drawn in the element's rectangle with a font, size, colour and
// alignment.

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"

namespace engine {

/// Where text (or a grid's cells) sits in a rectangle.
enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight,
                        LowerLeft, LowerCenter, LowerRight };

/// The content names of the anchors ("upperLeft" … "lowerRight"), for enum fields.
const std::vector<std::pair<std::string, TextAnchor>>& textAnchorNames();

class Text final : public Graphic {
public:
    Text() { color = Color(0.2f, 0.2f, 0.2f, 1.f); }  ///< labels start dark grey

    std::string text;
    int         fontSize = 14;              ///< [Unit: canvas units] [Limit: > 0] em height
    TextAnchor  alignment = TextAnchor::UpperLeft;
    std::shared_ptr<Font> font;             ///< null: the renderer's default font
    float       lineSpacing = 1.f;          ///< [Limit: > 0] factor on the font's line height

    /// Size of the text as drawn, in canvas units (estimated when there is no font).
    glm::vec2 preferredSize() const;

    static void describe(Fields<Text>& f);
};

}  // namespace engine
