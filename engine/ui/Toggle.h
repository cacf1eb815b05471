#pragma once
// An on/off switch: a click flips it. Its `graphic` (the check mark) shows while it is on.

#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Toggle final : public Selectable {
public:
    UiEvent<bool> onValueChanged;  ///< called with the new state
    Ref<Graphic>  graphic;         ///< shown while on (its tint alpha is 1 on, 0 off)

    bool isOn() const { return isOn_; }
    /// Sets the state; the listeners hear of it only when it changes.
    void setIsOn(bool on);
    void setIsOnWithoutNotify(bool on) { isOn_ = on; }
    void onPointerClick(const PointerEventData& event) override;

    static void describe(Fields<Toggle>& f) {
        describeSelectable(f);
        f.property("isOn", &Toggle::isOn, &Toggle::setIsOnWithoutNotify);
        f.field("graphic", &Toggle::graphic).field("onValueChanged", &Toggle::onValueChanged);
    }

private:
    bool isOn_ = true;
};

}  // namespace engine
