#pragma once
// A push button: a click (press and release over it) calls its listeners while it is
// interactable.

#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Button final : public Selectable {
public:
    UiEvent<> onClick;

    /// Clicks it from code: calls the listeners if it is interactable.
    void press();
    void onPointerClick(const PointerEventData& event) override;

    static void describe(Fields<Button>& f) {
        describeSelectable(f);
        f.field("onClick", &Button::onClick);
    }
};

}  // namespace engine
