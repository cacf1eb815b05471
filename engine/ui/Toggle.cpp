/*
 * Turns clicks into state changes, storing the state before listeners run so isOn() agrees.
 */
#include "engine/ui/Toggle.h"

namespace engine {

void Toggle::setIsOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    onValueChanged.invoke(on);
}

void Toggle::onPointerClick(const PointerEventData&) {
    if (isInteractable()) setIsOn(!isOn_);
}

}  // namespace engine
