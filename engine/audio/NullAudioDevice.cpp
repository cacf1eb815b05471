#include "engine/audio/NullAudioDevice.h"

namespace engine {

VoiceId NullAudioDevice::start(const AudioStart& s) {
    if (!s.clip) return 0;
    // A long headless run starts sounds without end: the record keeps the latest ones only.
    if (started_.size() >= kMaxRecord) started_.erase(started_.begin(), started_.begin() + kMaxRecord / 2);
    started_.push_back({s.clip->assetName(), s.sourceName, s.gameTime, s.oneShot, s.gain * mixer_.masterGain()});
    return mixer_.start(s.clip, s.gain, s.loop);
}

int NullAudioDevice::count(std::string_view clip) const {
    int n = 0;
    for (const auto& s : started_) n += s.clip == clip;
    return n;
}

}  // namespace engine
