#pragma once
// Scene lighting values of the running engine: the ambient light colour and the fog. Plain data
// in headless runs; `current()` is the running engine's set (kept across scene loads).

#include "engine/core/Fields.h"

namespace engine {

class RenderSettings {
public:
    /// sRGB ambient light; lights the upward-facing side fully and the downward side at
    /// `groundAmbient` of it (a hemispheric ambient between sky and ground).
    Color ambientLight{0.5f, 0.5f, 0.5f, 1.f};
    float groundAmbient = 0.55f;  ///< [Limit: 0 … 1]
    bool  fog = true;             ///< fades distant surfaces toward the camera's sky colour
    float fogStart = 40.f;        ///< [Unit: m] [Limit: >= 0] distance where the fog begins
    float fogEnd = 300.f;         ///< [Unit: m] [Limit: > fogStart] distance of full fog

    static RenderSettings& current();
};

}  // namespace engine
