#pragma once
// A UI image: a sprite (or a plain colour when there is none) drawn in the element's rectangle,
// optionally only partly: a filled image shows the fraction `fillAmount` of itself.
//
// Fill origins: horizontal 0 left, 1 right; vertical 0 bottom, 1 top; radial 90 the corner
// 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right; radial 180 and 360 the edge
// 0 bottom, 1 left, 2 top, 3 right.

#include <memory>

#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"

namespace engine {

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image final : public Graphic {
public:
    std::shared_ptr<Sprite> sprite;    ///< null: a plain rectangle of the colour
    ImageType  type = ImageType::Simple;  ///< content name "imageType"
    FillMethod fillMethod = FillMethod::Horizontal;
    int        fillOrigin = 0;         ///< [Limit: 0 … 3] see the top of this header
    bool       fillClockwise = true;   ///< radial fills

    float fillAmount() const { return fillAmount_; }  ///< [Limit: 0 … 1]
    void  setFillAmount(float amount);                ///< clamped to 0 … 1
    /// Sizes the rectangle to the sprite's pixels (one canvas unit per pixel).
    void  setNativeSize();

    static void describe(Fields<Image>& f);

private:
    float fillAmount_ = 1.f;
};

}  // namespace engine
