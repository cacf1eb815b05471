#pragma once
// A slider: a value between a minimum and a maximum (optionally whole numbers), set by
// dragging over it or from code. Its fill rectangle spans the part up to the value and its
// handle sits at the value; both are placed at each layout. A filled Image on the fill
// rectangle shows the value through its fill amount instead.

#include "engine/core/Ref.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Image;

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider final : public Selectable {
public:
    SliderDirection    direction = SliderDirection::LeftToRight;
    Ref<RectTransform> fillRect;    ///< spans from the start to the value; may be null
    Ref<RectTransform> handleRect;  ///< sits at the value; may be null
    UiEvent<float>     onValueChanged;  ///< called with the new value

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    bool  wholeNumbers() const { return whole_; }
    void  setMinValue(float v);     ///< keeps the value in range (listeners hear of a change)
    void  setMaxValue(float v);
    void  setWholeNumbers(bool on);

    float value() const { return value_; }  ///< [Limit: minValue … maxValue]
    /// Sets the value, kept in range (and rounded with wholeNumbers); the listeners hear of it
    /// only when it changes.
    void  setValue(float v);
    void  setValueWithoutNotify(float v) { value_ = fit(v); }
    float normalizedValue() const;  ///< [Limit: 0 … 1] 0 at the minimum
    void  setNormalizedValue(float n);

    void onPointerDown(const PointerEventData& event) override;
    void onDrag(const PointerEventData& event) override;

    static void describe(Fields<Slider>& f);

private:
    friend class UiSystem;
    float fit(float v) const;
    void  updateVisuals();  ///< places the fill and the handle (the UI system's layout calls it)
    void  dragTo(const PointerEventData& event);
    void  onFieldsLoaded() override { value_ = fit(value_); }

    float min_ = 0.f, max_ = 1.f, value_ = 0.f;
    bool  whole_ = false;
};

}  // namespace engine
