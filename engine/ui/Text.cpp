/*
 * Supplies the anchor name table, the label's field list and its measured size.
 */
#include "engine/ui/Text.h"

namespace engine {

const std::vector<std::pair<std::string, TextAnchor>>& textAnchorNames() {
    using A = TextAnchor;
    // Built once, on the first call, and returned by reference; grid layouts use the same table,
    // so a renamed entry affects both.
    static const std::vector<std::pair<std::string, TextAnchor>> names = {
        {"upperLeft", A::UpperLeft}, {"upperCenter", A::UpperCenter}, {"upperRight", A::UpperRight},
        {"middleLeft", A::MiddleLeft}, {"middleCenter", A::MiddleCenter}, {"middleRight", A::MiddleRight},
        {"lowerLeft", A::LowerLeft}, {"lowerCenter", A::LowerCenter}, {"lowerRight", A::LowerRight}};
    return names;
}

void Text::describe(Fields<Text>& f) {
    describeGraphic(f);
    f.field("text", &Text::text).field("fontSize", &Text::fontSize);
    f.enumField("alignment", &Text::alignment, textAnchorNames());
    f.field("font", &Text::font).field("lineSpacing", &Text::lineSpacing);
}

glm::vec2 Text::preferredSize() const {
    // A font size of zero or less is measured as 1, so the measuring calls get a positive size.
    const float size = float(fontSize > 0 ? fontSize : 1);
    return font ? font->measure(text, size, lineSpacing) : Font::estimate(text, size, lineSpacing);
}

}  // namespace engine
