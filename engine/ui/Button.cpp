/*
 * Clicks from the pointer and from code share one interactable check.
 */
#include "engine/ui/Button.h"

namespace engine {

void Button::press() {
    if (isInteractable()) onClick.invoke();
}

void Button::onPointerClick(const PointerEventData&) { press(); }

}  // namespace engine
