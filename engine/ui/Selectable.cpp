/*
 * Reduces a control's flags to one state; the test order makes disabled outrank pressed, and
 * pressed outrank highlighted.
 */
#include "engine/ui/Selectable.h"

namespace engine {

SelectableState Selectable::state() const {
    if (!isInteractable()) return SelectableState::Disabled;
    if (pressed_) return SelectableState::Pressed;
    if (hovered_) return SelectableState::Highlighted;
    return SelectableState::Normal;
}

}  // namespace engine
