/*
 * Keeps a value within its limits and converts it to and from a 0 to 1 fraction. Pointer input
 * runs through dragTo, setNormalizedValue and setValue, which notifies listeners; updateVisuals
 * goes the other way, turning the fraction into anchors. Dragging therefore moves no rectangle
 * itself: the fill and handle follow when updateVisuals next runs.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Object.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"

namespace engine {

void Slider::describe(Fields<Slider>& f) {
    describeSelectable(f);
    f.enumField("direction", &Slider::direction,
                {{"leftToRight", SliderDirection::LeftToRight}, {"rightToLeft", SliderDirection::RightToLeft},
                 {"bottomToTop", SliderDirection::BottomToTop}, {"topToBottom", SliderDirection::TopToBottom}});
    f.field("fillRect", &Slider::fillRect).field("handleRect", &Slider::handleRect);
    f.field("minValue", &Slider::min_).field("maxValue", &Slider::max_).field("wholeNumbers", &Slider::whole_);
    // Uses the setter that does not notify, so writing the value through the field table calls no
    // listeners.
    f.property("value", &Slider::value, &Slider::setValueWithoutNotify);
    f.field("onValueChanged", &Slider::onValueChanged);
}

float Slider::fit(float v) const {
    if (std::isnan(v)) v = min_;
    // The limits may be given in either order, but clamp needs them sorted.
    const float lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = std::clamp(v, lo, hi);
    // Rounding is limited to whole numbers inside the range: 0.5 to 3.2 allows 1 to 3. A range
    // such as 0.4 to 0.6 holds none, so the value is left unrounded.
    if (whole_ && std::ceil(lo) <= std::floor(hi)) v = std::clamp(std::round(v), std::ceil(lo), std::floor(hi));
    return v;
}

void Slider::setValue(float v) {
    const float fitted = fit(v);
    if (fitted == value_) return;
    // Stored before the call, so a listener reading value() sees the new one.
    value_ = fitted;
    onValueChanged.invoke(value_);
}

void Slider::setMinValue(float v) {
    min_ = v;
    // Refits the current value to the new limit, notifying only if that moves it.
    setValue(value_);
}
void Slider::setMaxValue(float v) {
    max_ = v;
    setValue(value_);
}
void Slider::setWholeNumbers(bool on) {
    whole_ = on;
    setValue(value_);
}

float Slider::normalizedValue() const {
    // Equal limits would divide zero by zero. Swapped limits still work: min 10, max 0 and value 2
    // give -8 / -10 = 0.8.
    if (max_ == min_) return 0.f;
    return std::clamp((value_ - min_) / (max_ - min_), 0.f, 1.f);
}

void Slider::setNormalizedValue(float n) { setValue(min_ + (max_ - min_) * std::clamp(n, 0.f, 1.f)); }

void Slider::updateVisuals() {
    const float n = normalizedValue();
    const bool reversed = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    const int axis = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1;
    if (RectTransform* fill = fillRect.get()) {
        glm::vec2 lo(0.f), hi(1.f);
        Image* image = fill->object().get<Image>();
        if (image && image->type == ImageType::Filled) {
            // A filled image shows the fraction itself, so its rectangle keeps the full area;
            // shrinking the anchors too would apply the value twice.
            image->setFillAmount(n);
        } else if (reversed) {
            lo[axis] = 1.f - n;
        } else {
            hi[axis] = n;
        }
        fill->anchorMin = lo;
        fill->anchorMax = hi;
    }
    if (RectTransform* handle = handleRect.get()) {
        glm::vec2 lo(0.f), hi(1.f);
        // Equal anchors on the slider's axis make a point for the handle to sit at; on the other
        // axis they span the parent.
        lo[axis] = hi[axis] = reversed ? 1.f - n : n;
        handle->anchorMin = lo;
        handle->anchorMax = hi;
    }
}

void Slider::dragTo(const PointerEventData& e) {
    if (!isInteractable()) return;
    // The area the handle or the fill moves in: the parent of either, else the slider itself.
    const RectTransform* area = nullptr;
    // The handle's parent is preferred; the fill's is tried only if that gives no RectTransform.
    for (const RectTransform* part : {handleRect.get(), fillRect.get()})
        if (!area && part && part->object().parent()) area = part->object().parent()->get<RectTransform>();
    if (!area) area = object().get<RectTransform>();
    glm::vec2 local;
    if (!area || !UiSystem::screenPointToLocalPointInRectangle(*area, e.position, e.pressEventCamera, local)) return;
    const UiRect r = area->rect();
    const int axis = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1;
    const float extent = r.size()[axis];
    if (extent <= 0.f) return;
    // Both terms are relative to the area's pivot: local 25 with min -50 and extent 100 gives
    // 0.75. Positions outside the area are clamped later by setNormalizedValue.
    float n = (local[axis] - r.min[axis]) / extent;
    if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom) n = 1.f - n;
    setNormalizedValue(n);
}

void Slider::onPointerDown(const PointerEventData& e) { dragTo(e); }
void Slider::onDrag(const PointerEventData& e) { dragTo(e); }

}  // namespace engine
