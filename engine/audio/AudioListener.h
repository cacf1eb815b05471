#pragma once
// The one global listener volume that scales every sound; the component marks the object that
// hears (content may place it on the camera) and holds nothing else.

#include "engine/core/Component.h"

namespace engine {

class AudioListener final : public Component {
public:
    /// [Limit: 0 … 1] (clamped) for the running engine; 0 silences everything.
    static void  setVolume(float volume);
    static float volume();  ///< 1 when no engine runs
};

}  // namespace engine
