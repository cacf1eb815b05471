#pragma once
// The rectangle of a UI element, placed relative to the rectangle of its parent element (or of
// its canvas): anchors pick a point or an area of the parent, the pivot is the rectangle's own
// reference point, the anchored position moves the pivot from the anchors' reference point and
// the size delta is the size beyond the anchors' area. All in canvas units.
//
// The computed rectangles are the result of the last layout (each frame, before UI events, and
// on UiSystem::layoutNow()). The object's Transform is not used for UI elements.

#include <array>

#include <glm/glm.hpp>

#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "engine/ui/UiComponent.h"
#include "engine/ui/UiRect.h"

namespace engine {

class Canvas;

class RectTransform final : public UiComponent {
public:
    RectTransform() : UiComponent(Kind::Rect) {}

    glm::vec2 anchorMin{0.5f};         ///< [Limit: 0 … 1] of the parent rectangle, from bottom-left
    glm::vec2 anchorMax{0.5f};         ///< [Limit: 0 … 1]
    glm::vec2 pivot{0.5f};             ///< [Limit: 0 … 1] of this rectangle, from bottom-left
    glm::vec2 anchoredPosition{0.f};   ///< [Unit: canvas units] pivot from the anchors' reference point
    glm::vec2 sizeDelta{100.f, 100.f}; ///< [Unit: canvas units] size beyond the anchors' area

    // ---- results of the last layout ----
    /// Relative to the pivot, in canvas units (a centred 100 × 50 rect: min (-50, -25)).
    UiRect rect() const;
    /// From the bottom-left corner of the canvas, in canvas units.
    const UiRect& canvasRect() const { return canvasRect_; }
    /// In screen pixels (bottom-left origin); for world canvases the bounding box seen by the
    /// canvas's event camera.
    UiRect screenRect() const;
    /// Corners bottom-left, top-left, top-right, bottom-right: metres in the world for world
    /// canvases, pixels (z = 0) for screen canvases.
    std::array<glm::vec3, 4> worldCorners() const;
    glm::vec2 size() const { return canvasRect_.size(); }  ///< [Unit: canvas units]
    /// The canvas it was laid out under, or null (not under a running canvas).
    Canvas* canvas() const;

    /// Sets the anchors and position so that it fills its parent (a common need of code).
    void stretchToParent();

    static void describe(Fields<RectTransform>& f);

private:
    friend class UiSystem;
    void onLiveChanged(bool live) override;

    UiRect      canvasRect_;
    Ref<Canvas> canvas_;
};

/// The rectangle a RectTransform takes inside its parent's rectangle (both in canvas units).
UiRect layoutRect(const RectTransform& r, const UiRect& parent);

}  // namespace engine
