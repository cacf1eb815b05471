#pragma once
// A sound: 16-bit PCM samples, mono or stereo, at the rate it was recorded. Loaded by name from
// content/sounds/<name>.wav and shared by every source that plays it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Assets.h"

namespace engine {

class AudioClip : public Asset {
public:
    int channels() const { return channels_; }        ///< [Limit: 1 … 2]
    int sampleRate() const { return sampleRate_; }    ///< [Unit: Hz]
    size_t frames() const { return channels_ ? samples_.size() / size_t(channels_) : 0; }
    float length() const { return sampleRate_ ? float(frames()) / float(sampleRate_) : 0.f; }  ///< [Unit: s]
    /// Interleaved samples (left, right, left, … for stereo).
    const std::vector<int16_t>& samples() const { return samples_; }

    /// A clip made in code (tests, generated sounds); `channels` 1 or 2.
    static std::shared_ptr<AudioClip> fromSamples(std::vector<int16_t> samples, int channels, int sampleRate);
    /// Parses a WAV file's bytes; null with `error` ("<file>: …") when it is not 16-bit PCM WAV.
    static std::shared_ptr<AudioClip> fromWav(const std::vector<uint8_t>& bytes, const std::string& file,
                                              std::string& error);
    /// content/sounds/<name>.wav; null with `error` naming the file.
    static std::shared_ptr<AudioClip> loadAsset(std::string_view name, std::string& error);

private:
    std::vector<int16_t> samples_;
    int channels_ = 1;
    int sampleRate_ = 44100;
};

}  // namespace engine
