#pragma once
// A drop-down list: shows the chosen option in its caption; a click opens the list of options
// below it, and a click on an option chooses it. A click anywhere else closes the list and
// goes nowhere else. The open list is drawn and hit-tested in front of everything.

#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiEvent.h"
#include "engine/ui/UiRect.h"

namespace engine {

class Dropdown final : public Selectable {
public:
    std::vector<std::string> options;
    Ref<Text>    captionText;      ///< shows the chosen option; may be null
    float        itemHeight = 0.f; ///< [Unit: canvas units] of one entry of the open list; 0: its own height
    UiEvent<int> onValueChanged;   ///< called with the new index

    int  value() const { return value_; }  ///< [Limit: 0 … options - 1] (0 without options)
    /// Chooses an option (kept in range); the listeners hear of it only when it changes.
    void setValue(int index);
    /// The same without calling the listeners (the caption still follows).
    void setValueWithoutNotify(int index) {
        value_ = fit(index);
        showCaption();
    }

    bool   expanded() const { return expanded_; }
    void   show();                  ///< opens the list
    void   hide();
    /// Entry `index` of the open list, in canvas units of its canvas.
    UiRect itemRect(int index) const;
    int    hoveredItem() const { return hoveredItem_; }  ///< entry under the pointer, or -1

    void onPointerClick(const PointerEventData& event) override;

    static void describe(Fields<Dropdown>& f);

private:
    friend class UiSystem;
    int  fit(int index) const;
    void showCaption();
    void onFieldsLoaded() override { value_ = fit(value_); }
    void onLiveChanged(bool live) override;

    int  value_ = 0;
    bool expanded_ = false;
    int  hoveredItem_ = -1;
};

}  // namespace engine
