/*
 * Turns anchors, pivot, position and size delta into a rectangle, and converts the laid-out
 * rectangle into pivot-relative, world and screen coordinates. layoutRect is the pure calculation;
 * the member queries read the stored canvasRect_ and canvas_, so a changed anchor does not show in
 * them until those are updated.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>

#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"

namespace engine {

void RectTransform::describe(Fields<RectTransform>& f) {
    f.field("anchorMin", &RectTransform::anchorMin).field("anchorMax", &RectTransform::anchorMax);
    f.field("pivot", &RectTransform::pivot).field("anchoredPosition", &RectTransform::anchoredPosition);
    f.field("sizeDelta", &RectTransform::sizeDelta);
}

void RectTransform::onLiveChanged(bool live) {
    UiComponent::onLiveChanged(live);
    // Forgets the canvas, so canvas() gives null and screenRect() an empty result once the element
    // stops being live.
    if (!live) canvas_ = nullptr;
}

UiRect layoutRect(const RectTransform& r, const UiRect& parent) {
    const glm::vec2 aMin = parent.min + parent.size() * r.anchorMin;
    const glm::vec2 aMax = parent.min + parent.size() * r.anchorMax;
    const glm::vec2 size = (aMax - aMin) + r.sizeDelta;
    // The pivot is placed first and the rectangle built around it. In a parent spanning 0 to 200,
    // anchors 0 and 1, a centred pivot and a delta of -20 give size 180 and pivot at 100, so the
    // result spans 10 to 190.
    const glm::vec2 pivotAt = aMin + (aMax - aMin) * r.pivot + r.anchoredPosition;
    UiRect out;
    out.min = pivotAt - size * r.pivot;
    out.max = out.min + size;
    return out;
}

Canvas* RectTransform::canvas() const { return canvas_.get(); }

UiRect RectTransform::rect() const {
    const glm::vec2 s = canvasRect_.size();
    UiRect out;
    out.min = -s * pivot;
    out.max = out.min + s;
    return out;
}

std::array<glm::vec3, 4> RectTransform::worldCorners() const {
    const UiRect& r = canvasRect_;
    const glm::vec2 corners[4] = {r.min, {r.min.x, r.max.y}, r.max, {r.max.x, r.min.y}};
    std::array<glm::vec3, 4> out{};
    const Canvas* c = canvas();
    for (int i = 0; i < 4; ++i) {
        // Without a canvas there is no scale or world placement to apply, so the corners stay in
        // canvas units.
        if (!c) out[size_t(i)] = glm::vec3(corners[i], 0.f);
        else if (c->mode == CanvasMode::World) out[size_t(i)] = c->canvasToWorld(corners[i]);
        else out[size_t(i)] = glm::vec3(corners[i] * c->scaleFactor(), 0.f);
    }
    return out;
}

UiRect RectTransform::screenRect() const {
    const Canvas* c = canvas();
    if (!c) return {};
    if (c->mode == CanvasMode::Screen) return {canvasRect_.min * c->scaleFactor(), canvasRect_.max * c->scaleFactor()};
    const Camera* cam = c->pointerCamera();
    if (!cam) return {};
    // Starts inside out so that the first corner sets both limits; all four are needed because a
    // canvas seen at an angle does not project to an upright rectangle.
    UiRect out{glm::vec2(1e30f), glm::vec2(-1e30f)};
    for (const glm::vec3& w : worldCorners()) {
        const glm::vec2 s(cam->worldToScreenPoint(w));
        out.min = glm::min(out.min, s);
        out.max = glm::max(out.max, s);
    }
    return out;
}

void RectTransform::stretchToParent() {
    anchorMin = glm::vec2(0.f);
    anchorMax = glm::vec2(1.f);
    anchoredPosition = glm::vec2(0.f);
    sizeDelta = glm::vec2(0.f);
}

}  // namespace engine
