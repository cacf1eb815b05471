/*
 * Converts points between screen pixels, canvas units and world space, and registers the canvas
 * with the UI system while it is live. Screen canvases convert by the scale factor alone, so their
 * conversions always succeed. World canvases go through the object's transform and a camera, and
 * report failure when there is no camera or the point cannot be seen.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/ui/UiSystem.h"

namespace engine {

void Canvas::describe(Fields<Canvas>& f) {
    f.enumField("mode", &Canvas::mode, {{"screen", CanvasMode::Screen}, {"world", CanvasMode::World}});
    f.field("referenceResolution", &Canvas::referenceResolution);
    f.field("matchWidthOrHeight", &Canvas::matchWidthOrHeight).field("sortingOrder", &Canvas::sortingOrder);
    f.field("worldSize", &Canvas::worldSize).field("eventCamera", &Canvas::eventCamera);
    f.field("receivesPointer", &Canvas::receivesPointer);
}

// Leaving may happen when the engine or its UI system no longer exists, so removal looks for both
// without requiring them.
void Canvas::onLiveChanged(bool live) {
    UiComponent::onLiveChanged(live);
    if (live) Engine::get().module<UiSystem>().addCanvas(*this);
    else if (UiSystem* ui = Engine::exists() ? Engine::get().findModule<UiSystem>() : nullptr) ui->removeCanvas(*this);
}

// Blends the two ratios as base-2 logarithms: a 1600 x 600 screen against 800 x 600 gives 1 and 0,
// so a match of 0.5 yields 2^0.5, about 1.41 pixels per unit. Sizes are kept above zero so the
// logarithms stay finite.
float Canvas::scaleFactor() const {
    if (mode == CanvasMode::World) return 1.f;
    const glm::vec2 ref = glm::max(referenceResolution, glm::vec2(1e-3f));
    const float logW = std::log2(float(std::max(Screen::width(), 1)) / ref.x);
    const float logH = std::log2(float(std::max(Screen::height(), 1)) / ref.y);
    const float match = std::clamp(matchWidthOrHeight, 0.f, 1.f);
    return std::exp2(logW + (logH - logW) * match);
}

// Only the matched axis keeps its reference length: 1600 x 900 against 800 x 600 at match 0 has
// scale 2 and gives 800 x 450 units.
UiRect Canvas::rootRect() const {
    if (mode == CanvasMode::World) return {glm::vec2(0.f), referenceResolution};
    return {glm::vec2(0.f), glm::vec2(float(Screen::width()), float(Screen::height())) / scaleFactor()};
}

Camera* Canvas::pointerCamera() const {
    if (mode == CanvasMode::Screen) return nullptr;
    if (Camera* c = eventCamera.get(); c && c->isLive()) return c;
    return Camera::main();
}

glm::vec3 Canvas::canvasToWorld(glm::vec2 p) const {
    const glm::vec2 size = glm::max(referenceResolution, glm::vec2(1e-6f));
    // Canvas units start at a corner, the object sits at the centre: with 800 x 600 units on 4 x 3
    // m, point (800, 600) becomes local (2, 1.5).
    const glm::vec2 local = (p - size * 0.5f) * (worldSize / size);
    return transform().transformPoint(glm::vec3(local, 0.f));
}

bool Canvas::screenToCanvas(glm::vec2 screen, const Camera* camera, glm::vec2& out, float* distance) const {
    if (mode == CanvasMode::Screen) {
        out = screen / scaleFactor();
        if (distance) *distance = 0.f;
        return true;
    }
    if (!camera) camera = pointerCamera();
    if (!camera) return false;
    const Ray ray = camera->screenPointToRay(screen);
    const glm::vec3 normal = transform().forward();
    const float denom = glm::dot(ray.direction, normal);
    // A ray almost parallel to the plane has no usable crossing, and dividing by this value would
    // blow up.
    if (std::abs(denom) < 1e-6f) return false;
    const float t = glm::dot(transform().position() - ray.origin, normal) / denom;
    if (t < 0.f) return false;
    const glm::vec3 local = transform().inverseTransformPoint(ray.origin + ray.direction * t);
    const glm::vec2 size = glm::max(referenceResolution, glm::vec2(1e-6f));
    const glm::vec2 metresPerUnit = glm::max(worldSize / size, glm::vec2(1e-9f));
    // Reverses canvasToWorld. The point is not clipped, so a hit on the plane outside the canvas
    // rectangle also returns true.
    out = glm::vec2(local) / metresPerUnit + size * 0.5f;
    if (distance) *distance = t;
    return true;
}

bool Canvas::canvasToScreen(glm::vec2 p, glm::vec2& out) const {
    if (mode == CanvasMode::Screen) {
        out = p * scaleFactor();
        return true;
    }
    const Camera* cam = pointerCamera();
    if (!cam) return false;
    const glm::vec3 s = cam->worldToScreenPoint(canvasToWorld(p));
    if (s.z <= 0.f) return false;
    out = glm::vec2(s);
    return true;
}

}  // namespace engine
