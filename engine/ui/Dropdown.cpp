/*
 * Holds the chosen index and the open state of the list, and keeps the caption in step with the
 * index. Opening announces the dropdown to the UI system; closing only resets local state.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace engine {

void Dropdown::describe(Fields<Dropdown>& f) {
    describeSelectable(f);
    f.field("options", &Dropdown::options).field("captionText", &Dropdown::captionText);
    f.field("itemHeight", &Dropdown::itemHeight);
    f.property("value", &Dropdown::value, &Dropdown::setValueWithoutNotify);
    f.field("onValueChanged", &Dropdown::onValueChanged);
}

// With 3 options, 7 becomes 2 and -1 becomes 0. The empty case is separate because std::clamp
// needs an upper bound not below the lower one.
int Dropdown::fit(int index) const { return options.empty() ? 0 : std::clamp(index, 0, int(options.size()) - 1); }

void Dropdown::setValue(int index) {
    const int fitted = fit(index);
    if (fitted == value_) return;
    value_ = fitted;
    // The caption changes first, so listeners already see the new text.
    showCaption();
    onValueChanged.invoke(value_);
}

void Dropdown::showCaption() {
    if (Text* caption = captionText.get(); caption && value_ < int(options.size())) caption->text = options[size_t(value_)];
}

void Dropdown::show() {
    if (expanded_ || !isLive()) return;
    expanded_ = true;
    Engine::get().module<UiSystem>().dropdownOpened(*this);
}

void Dropdown::hide() {
    expanded_ = false;
    hoveredItem_ = -1;
}

void Dropdown::onLiveChanged(bool live) {
    Selectable::onLiveChanged(live);
    // Closing here keeps a dropdown that goes live again from coming back expanded.
    if (!live) hide();
}

UiRect Dropdown::itemRect(int index) const {
    const RectTransform* r = object().get<RectTransform>();
    if (!r) return {};
    const UiRect& own = r->canvasRect();
    const float h = itemHeight > 0.f ? itemHeight : own.height();
    UiRect item;
    // Entries stack downwards as y falls: with the bottom edge at 100 and height 20, entry 0 spans
    // 80 to 100 and entry 1 spans 60 to 80.
    item.max = {own.max.x, own.min.y - h * float(index)};
    item.min = {own.min.x, item.max.y - h};
    return item;
}

void Dropdown::onPointerClick(const PointerEventData&) {
    if (isInteractable()) show();
}

}  // namespace engine
