/*
 * Rewrites the label from the slider in each late-frame step; 0.8 with scale 100, no decimals and
 * suffix " %" gives "80 %".
 */
#include "menu/SliderValueLabel.h"

#include <algorithm>
#include <cstdio>

namespace game {

void SliderValueLabel::describe(engine::Fields<SliderValueLabel>& f) {
    using L = SliderValueLabel;
    f.field("slider", &L::slider).field("text", &L::text).field("scale", &L::scale);
    f.field("decimals", &L::decimals).field("suffix", &L::suffix);
}

void SliderValueLabel::onLateFrame() {
    if (!slider || !text) return;
    char buffer[32];
    // The buffer holds 31 characters; snprintf cuts off longer numbers.
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(decimals, 0, 3), double(slider->value() * scale));
    text->text = std::string(buffer) + suffix;
}

}  // namespace game
