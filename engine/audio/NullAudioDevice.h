#pragma once
// The headless audio device: nothing is heard, playback advances in game time, and every start
// is recorded so tests can ask what played, from where and when.

#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioDevice.h"

namespace engine {

class NullAudioDevice final : public AudioDevice {
public:
    struct Started {
        std::string clip;        ///< the clip's asset name
        std::string source;      ///< the name of the source's object
        double      gameTime;    ///< [Unit: s] when it started
        bool        oneShot;
        float       gain;        ///< source volume × scale × listener volume at the start
    };

    const char* name() const override { return "null"; }
    VoiceId start(const AudioStart& s) override;
    void  stop(VoiceId id) override { mixer_.stop(id); }
    bool  playing(VoiceId id) const override { return mixer_.playing(id); }
    void  stillPlaying(std::span<const VoiceId> ids, std::vector<uint8_t>& out) const override { mixer_.playing(ids, out); }
    void  setGain(VoiceId id, float gain) override { mixer_.setGain(id, gain); }
    void  setLoop(VoiceId id, bool loop) override { mixer_.setLoop(id, loop); }
    float position(VoiceId id) const override { return mixer_.position(id); }
    void  setMasterGain(float gain) override { mixer_.setMasterGain(gain); }
    void  advance(float gameSeconds) override { mixer_.advance(gameSeconds); }

    static constexpr size_t kMaxRecord = 4096;  ///< [Limit: entries] the record drops its older half past this
    /// The starts since clearRecord(), the latest kMaxRecord / 2 … kMaxRecord of them at most.
    const std::vector<Started>& started() const { return started_; }
    /// How many times a clip started (every source, plays and one-shots).
    int   count(std::string_view clip) const;
    void  clearRecord() { started_.clear(); }
    size_t voiceCount() const { return mixer_.voiceCount(); }

private:
    Mixer mixer_;
    std::vector<Started> started_;
};

}  // namespace engine
