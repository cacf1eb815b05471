#pragma once
// Something the UI draws in its rectangle: the common part of Image and Text.
//
// The drawn colour is color × tint, with the alpha also multiplied by the enclosing panels'
// alpha. The tint belongs to the controls (a button's normal, highlighted, pressed and
// disabled colours); content and animations set `color`.

#include "engine/core/Fields.h"
#include "engine/ui/UiComponent.h"

namespace engine {

class RectTransform;

class Graphic : public UiComponent {
public:
    Color color;                ///< RGBA, each 0 … 1
    bool  raycastTarget = true; ///< takes pointer hits (when the panels above it allow)

    float alpha() const { return color.a; }
    void  setAlpha(float a) { color.a = a; }
    /// The colour of the state of the control that shows through this graphic; white otherwise.
    const Color& tint() const { return tint_; }
    void  setTint(const Color& c) { tint_ = c; }
    /// [Limit: 0 … 1] product of the enclosing panels' alphas at the last layout.
    float groupAlpha() const { return groupAlpha_; }
    /// color × tint, alpha × group alpha: what is drawn.
    Color drawColor() const;
    RectTransform* rectTransform() const;

protected:
    Graphic() : UiComponent(Kind::Graphic) {}
    template <class T> static void describeGraphic(Fields<T>& f) {
        f.field("color", &Graphic::color).property("alpha", &Graphic::alpha, &Graphic::setAlpha);
        f.field("raycastTarget", &Graphic::raycastTarget);
    }

private:
    friend class UiSystem;
    Color tint_;
    float groupAlpha_ = 1.f;
};

}  // namespace engine
