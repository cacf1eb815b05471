/*
 * Holds the image's field table and the two setters that need arithmetic.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/RectTransform.h"

namespace engine {

void Image::describe(Fields<Image>& f) {
    describeGraphic(f);
    f.field("sprite", &Image::sprite);
    f.enumField("imageType", &Image::type, {{"simple", ImageType::Simple}, {"filled", ImageType::Filled}});
    f.enumField("fillMethod", &Image::fillMethod,
                {{"horizontal", FillMethod::Horizontal}, {"vertical", FillMethod::Vertical},
                 {"radial90", FillMethod::Radial90}, {"radial180", FillMethod::Radial180},
                 {"radial360", FillMethod::Radial360}});
    f.field("fillOrigin", &Image::fillOrigin).field("fillClockwise", &Image::fillClockwise);
    f.property("fillAmount", &Image::fillAmount, &Image::setFillAmount);
}

// NaN is caught first because clamp would let it through.
void Image::setFillAmount(float amount) { fillAmount_ = std::isnan(amount) ? 0.f : std::clamp(amount, 0.f, 1.f); }

void Image::setNativeSize() {
    RectTransform* r = rectTransform();
    if (!r || !sprite) return;
    // size() minus sizeDelta is the anchors' area, which is taken off the sprite's size. With an
    // area 200 wide, a zero delta and a 64 px sprite, the new delta is 64 - 200 + 0 = -136.
    r->sizeDelta = glm::vec2(float(sprite->width()), float(sprite->height())) - r->size() + r->sizeDelta;
}

}  // namespace engine
