#pragma once
// A scene's own ambient light and fog: when the component goes live it sets the running
// engine's RenderSettings, so each scene carries its look in content:
//   {"type": "SceneLighting", "ambientLight": [0.7, 0.6, 0.5], "fogStart": 60, "fogEnd": 260}

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {

class SceneLighting final : public Component {
public:
    Color ambientLight{0.5f, 0.5f, 0.5f, 1.f};  ///< sRGB, see RenderSettings
    float groundAmbient = 0.55f;                ///< [Limit: 0 … 1]
    bool  fog = true;
    float fogStart = 40.f;                      ///< [Unit: m] [Limit: >= 0]
    float fogEnd = 300.f;                       ///< [Unit: m] [Limit: > fogStart]

    /// Writes these values into RenderSettings::current().
    void apply() const;

    static void describe(Fields<SceneLighting>& f);

protected:
    void onLiveChanged(bool live) override;
};

}  // namespace engine
