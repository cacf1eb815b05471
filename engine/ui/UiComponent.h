#pragma once
// The base of the UI's components. It tells the UI system when the set of running UI parts
// changes, so that hit tests between two layouts never see a removed element.

#include <cstdint>

#include "engine/core/Component.h"

namespace engine {

class UiComponent : public Component {
public:
    enum class Kind : uint8_t { Rect, Canvas, Group, Graphic, Selectable, Layout, Effect };
    Kind uiKind() const { return kind_; }

protected:
    explicit UiComponent(Kind kind) : kind_(kind) {}
    /// Subclasses that override this call it first.
    void onLiveChanged(bool live) override;

private:
    Kind kind_;
};

}  // namespace engine
