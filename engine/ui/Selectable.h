#pragma once
// The common part of the UI's controls (Button, Toggle, Dropdown, Slider): the interactable
// flag and the colours that show the control's state through its target graphic.
//
// State, as of the last UI event pass: disabled when it is not interactable (its own flag, an
// enclosing panel's, or it is not enabled on an active object); pressed while a pointer that
// pressed it is held; highlighted while a pointer is over it; else normal.

#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/UiComponent.h"

namespace engine {

struct ColorBlock {
    Color normalColor{1.f, 1.f, 1.f, 1.f};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1.f};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.f};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    static void describe(Fields<ColorBlock>& f) {
        f.field("normalColor", &ColorBlock::normalColor).field("highlightedColor", &ColorBlock::highlightedColor);
        f.field("pressedColor", &ColorBlock::pressedColor).field("disabledColor", &ColorBlock::disabledColor);
    }
};

enum class SelectableState { Normal, Highlighted, Pressed, Disabled };

class Selectable : public UiComponent, public PointerHandler {
public:
    bool         interactable = true;
    ColorBlock   colors;
    Ref<Graphic> targetGraphic;  ///< shows the state colours; null: the graphic on its own object

    /// Its flag, the enclosing panels' flags, and enabled on an active object.
    bool isInteractable() const { return interactable && groupInteractable_ && isLive(); }
    SelectableState state() const;
    bool hovered() const { return hovered_; }
    bool pressed() const { return pressed_; }

protected:
    Selectable() : UiComponent(Kind::Selectable) {}
    template <class T> static void describeSelectable(Fields<T>& f) {
        f.field("interactable", &Selectable::interactable).field("colors", &Selectable::colors);
        f.field("targetGraphic", &Selectable::targetGraphic);
    }

private:
    friend class UiSystem;
    bool groupInteractable_ = true;
    bool hovered_ = false;
    bool pressed_ = false;
};

}  // namespace engine
