#pragma once
// Where sound goes: the SDL device (a real output, mixed on SDL's audio thread) or the null
// device (headless runs: playback advances in game time and every start is recorded).
// The audio system is the only caller; all calls come from the main thread.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/Mixer.h"

namespace engine {

/// What starts playing: the clip and how, and for the record who asked and when.
struct AudioStart {
    std::shared_ptr<const AudioClip> clip;
    float       gain = 1.f;     ///< [Limit: >= 0] source volume × one-shot scale
    bool        loop = false;
    bool        oneShot = false;
    std::string sourceName;     ///< the name of the source's object
    double      gameTime = 0;   ///< [Unit: s]
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual const char* name() const = 0;

    virtual VoiceId start(const AudioStart& start) = 0;  ///< 0 when nothing could start
    virtual void  stop(VoiceId id) = 0;
    virtual bool  playing(VoiceId id) const = 0;
    /// Whether each of `ids` (ascending) still plays, in `out` (1 or 0): the audio system asks
    /// for all its voices at once each frame.
    virtual void  stillPlaying(std::span<const VoiceId> ids, std::vector<uint8_t>& out) const {
        out.resize(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) out[i] = playing(ids[i]);
    }
    virtual void  setGain(VoiceId id, float gain) = 0;
    virtual void  setLoop(VoiceId id, bool loop) = 0;
    virtual float position(VoiceId id) const = 0;        ///< [Unit: s] into the clip
    virtual void  setMasterGain(float gain) = 0;         ///< the listener volume
    /// Once per frame with the frame's game time: the null device plays on by that much.
    virtual void  advance(float gameSeconds) = 0;
};

}  // namespace engine
