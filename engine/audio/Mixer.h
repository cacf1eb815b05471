#pragma once
// Our small software mixer: the voices that play now, each a clip at a gain, looping or not.
// It either advances its voices by a span of time (the null device) or mixes them into a
// float stereo buffer at the output rate (the SDL device), resampling linearly.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine {

using VoiceId = uint64_t;  ///< 0 is never a voice

class Mixer {
public:
    VoiceId start(std::shared_ptr<const AudioClip> clip, float gain, bool loop);
    void  stop(VoiceId id);
    void  stopAll() { voices_.clear(); stopped_ = 0; }
    bool  playing(VoiceId id) const { return find(id) != nullptr; }
    /// Whether each of `ids` (ascending) still plays, in `out` (1 or 0): one walk for all.
    void  playing(std::span<const VoiceId> ids, std::vector<uint8_t>& out) const;
    void  setGain(VoiceId id, float gain);   ///< [Limit: >= 0]
    void  setLoop(VoiceId id, bool loop);
    float position(VoiceId id) const;        ///< [Unit: s] into the clip; 0 when not playing
    void  setMasterGain(float gain) { master_ = gain < 0.f ? 0.f : gain; }
    float masterGain() const { return master_; }
    size_t voiceCount() const { return voices_.size() - stopped_; }

    /// Moves every voice on by `seconds`; voices that reach their clip's end (not looping) stop.
    void advance(double seconds);
    /// Adds `frames` stereo frames (left, right interleaved) at `outputRate` Hz into `out`,
    /// which is first cleared; the voices move on by as much. Output is clamped to -1 … 1.
    void mix(float* out, size_t frames, int outputRate);

private:
    struct Voice {
        VoiceId id = 0;
        std::shared_ptr<const AudioClip> clip;
        double  position = 0;  ///< [Unit: frames of the clip]
        float   gain = 1.f;
        bool    loop = false;
        bool    stopped = false;  ///< stopped, and left in place until the next advance or mix
    };
    const Voice* find(VoiceId id) const;
    Voice* find(VoiceId id) { return const_cast<Voice*>(static_cast<const Mixer*>(this)->find(id)); }

    std::vector<Voice> voices_;  ///< ascending ids
    size_t  stopped_ = 0;        ///< voices marked stopped and not yet dropped
    float   master_ = 1.f;
};

}  // namespace engine
