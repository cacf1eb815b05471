#pragma once
// The root of a UI: every UI element under its object is laid out in its space and drawn with it.
//
// A screen canvas covers the screen. Its reference resolution is scaled to the screen: the
// scale follows the width (matchWidthOrHeight 0), the height (1), or a mix in between (taken
// on a logarithmic scale, so 0.5 balances a screen twice as wide against one half as tall).
// A world canvas stands in the scene on its object: a rectangle of `referenceResolution`
// canvas units, `worldSize` metres large, centred on the object, in the object's local x-y
// plane and read from the side its -z axis points to (turn +z away from the viewer).
//
// Screen canvases are drawn over the world, by ascending sortingOrder (then creation order);
// elements within a canvas by hierarchy and sibling order, later ones in front. A canvas under
// another canvas is laid out as a plain element of the outer one.

#include <cstddef>
#include <cstdint>

#include <glm/glm.hpp>

#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "engine/ui/UiComponent.h"
#include "engine/ui/UiRect.h"

namespace engine {

class Camera;

enum class CanvasMode { Screen, World };

class Canvas final : public UiComponent {
public:
    Canvas() : UiComponent(Kind::Canvas) {}

    CanvasMode  mode = CanvasMode::Screen;
    glm::vec2   referenceResolution{800.f, 600.f};  ///< [Unit: canvas units] [Limit: > 0]
    float       matchWidthOrHeight = 0.f;            ///< [Limit: 0 … 1] screen canvases
    int         sortingOrder = 0;                    ///< screen canvases: higher in front
    glm::vec2   worldSize{1.f, 1.f};                 ///< [Unit: m] [Limit: > 0] world canvases
    Ref<Camera> eventCamera;      ///< world canvases: camera of pointer events; null: main camera
    bool        receivesPointer = true;  ///< false: pointer hits pass through the whole canvas

    /// Screen: pixels per canvas unit at the current screen size. World: 1.
    float     scaleFactor() const;
    /// The canvas's own rectangle in canvas units, from (0, 0).
    UiRect    rootRect() const;
    /// The camera that sees pointer events on it: null for screen canvases.
    Camera*   pointerCamera() const;
    /// World canvases: a canvas point in world space (metres).
    glm::vec3 canvasToWorld(glm::vec2 point) const;
    /// A screen point (pixels) on the canvas; world canvases through `camera` (null: pointerCamera).
    /// False when the ray misses the canvas plane. `distance`: metres along the ray (world only).
    bool screenToCanvas(glm::vec2 screen, const Camera* camera, glm::vec2& out, float* distance = nullptr) const;
    /// A canvas point on the screen; false when it is behind the camera or no camera sees it.
    bool canvasToScreen(glm::vec2 point, glm::vec2& out) const;

    static void describe(Fields<Canvas>& f);

private:
    friend class UiSystem;
    void onLiveChanged(bool live) override;

    bool   layoutStale_ = true;      ///< a UI part under it came, went or was switched: gather it again
    size_t layoutSlot_ = SIZE_MAX;   ///< where the UI system keeps what it gathered of it
};

}  // namespace engine
