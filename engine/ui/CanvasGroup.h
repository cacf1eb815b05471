#pragma once
// A panel's group settings, applied to its object and everything under it: an alpha that
// multiplies the alpha of every graphic, whether its elements take pointer hits, and whether
// its buttons, toggles, dropdowns and sliders react. Nested groups multiply and combine.
// Alpha does not change hit testing: a faded panel that should let the pointer through also
// clears `blocksPointer`.

#include "engine/core/Fields.h"
#include "engine/ui/UiComponent.h"

namespace engine {

class CanvasGroup final : public UiComponent {
public:
    CanvasGroup() : UiComponent(Kind::Group) {}

    float alpha = 1.f;           ///< [Limit: 0 … 1] (values outside are clamped when drawn)
    bool  blocksPointer = true;  ///< false: nothing under it takes pointer hits
    bool  interactable = true;   ///< false: the controls under it show disabled and ignore input

    static void describe(Fields<CanvasGroup>& f) {
        f.field("alpha", &CanvasGroup::alpha).field("blocksPointer", &CanvasGroup::blocksPointer);
        f.field("interactable", &CanvasGroup::interactable);
    }
};

}  // namespace engine
