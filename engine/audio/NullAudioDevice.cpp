#include "engine/audio/NullAudioDevice.h"

namespace engine {

VoiceId NullAudioDevice::start(const AudioStart& s) {
    if (!s.clip) return 0;
    started_.push_back({s.clip->assetName(), s.sourceName, s.gameTime, s.oneShot, s.gain * mixer_.masterGain()});
    return mixer_.start(s.clip, s.gain, s.loop);
}

int NullAudioDevice::count(std::string_view clip) const {
    int n = 0;
    for (const auto& s : started_) n += s.clip == clip;
    return n;
}

}  // namespace engine
