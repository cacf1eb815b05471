/*
 * Copies a scene's ambient and fog values into the running engine's settings when the component
 * goes live, and leaves them there when it stops being live.
 */
#include "engine/render/SceneLighting.h"

#include <algorithm>

#include "engine/render/RenderSettings.h"

namespace engine {

void SceneLighting::describe(Fields<SceneLighting>& f) {
    f.field("ambientLight", &SceneLighting::ambientLight).field("groundAmbient", &SceneLighting::groundAmbient);
    f.field("fog", &SceneLighting::fog).field("fogStart", &SceneLighting::fogStart).field("fogEnd", &SceneLighting::fogEnd);
}

void SceneLighting::apply() const {
    RenderSettings& s = RenderSettings::current();
    s.ambientLight = ambientLight;
    s.groundAmbient = std::clamp(groundAmbient, 0.f, 1.f);
    s.fog = fog;
    s.fogStart = std::max(0.f, fogStart);
    // Keeps the end beyond the start, which Renderer requires before it passes fog on: 50 and 20
    // become 50 and 50.01.
    s.fogEnd = std::max(s.fogStart + 0.01f, fogEnd);
}

void SceneLighting::onLiveChanged(bool live) {
    if (live) apply();
}

}  // namespace engine
