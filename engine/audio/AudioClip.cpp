/*
 * Turns sample data into clips. loadAsset resolves a name to a file, reads it whole and passes the
 * bytes to fromWav, which walks the chunks, checks the format and decodes the samples. fromSamples
 * builds the clip at the end of both paths, so loaded clips and clips made in code keep the same
 * rules on channels, rate and whole frames.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace engine {

std::shared_ptr<AudioClip> AudioClip::fromSamples(std::vector<int16_t> samples, int channels, int sampleRate) {
    auto clip = std::make_shared<AudioClip>();
    // Any count but 2 becomes mono, which also keeps the modulo below from dividing by zero.
    clip->channels_ = channels == 2 ? 2 : 1;
    clip->sampleRate_ = sampleRate > 0 ? sampleRate : 44100;
    clip->samples_ = std::move(samples);
    // Cuts an incomplete last frame: 7 stereo samples become 6, so every frame has its right
    // sample.
    clip->samples_.resize(clip->samples_.size() - clip->samples_.size() % size_t(clip->channels_));
    return clip;
}

namespace {
// WAV numbers are little-endian; building them byte by byte works at any alignment and on any
// host.
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
}  // namespace

std::shared_ptr<AudioClip> AudioClip::fromWav(const std::vector<uint8_t>& bytes, const std::string& file,
                                              std::string& error) {
    auto fail = [&](const std::string& what) {
        error = file + ": " + what;
        return std::shared_ptr<AudioClip>();
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("not a WAV file (no RIFF/WAVE header)");
    bool haveFormat = false;
    int channels = 0, rate = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    // Chunks: a 4-byte id, a 4-byte size, the body, padded to an even length.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint8_t* chunk = bytes.data() + at;
        const size_t size = u32(chunk + 4);
        const size_t body = at + 8;
        const bool isData = std::memcmp(chunk, "data", 4) == 0;
        // The loop condition keeps body within the buffer, so this subtraction cannot wrap. The
        // data chunk is exempt because its size is clamped below.
        if (size > bytes.size() - body && !isData) return fail("a chunk runs past the end of the file");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return fail("its format chunk is too short");
            const uint8_t* f = bytes.data() + body;
            uint16_t format = u16(f);
            channels = u16(f + 2);
            // A rate too large for int turns negative here and fails the range check below.
            rate = int(u32(f + 4));
            const int bits = u16(f + 14);
            // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format GUID.
            if (format == 0xFFFE && size >= 40) format = u16(f + 24);
            if (format != 1) return fail("only PCM WAV files are supported (format " + std::to_string(format) + ")");
            if (bits != 16) return fail("only 16-bit samples are supported (found " + std::to_string(bits) + "-bit)");
            if (channels != 1 && channels != 2)
                return fail("only mono or stereo is supported (found " + std::to_string(channels) + " channels)");
            if (rate < 1000 || rate > 384000) return fail("sample rate " + std::to_string(rate) + " Hz is out of range");
            haveFormat = true;
        } else if (isData) {
            data = bytes.data() + body;
            // Some writers leave the size of a streamed data chunk unset: take what is there.
            dataSize = std::min(size, bytes.size() - body);
            // The walk ends at the first data chunk, so the format chunk has to come before it.
            break;
        }
        // An odd size skips its pad byte: a body at 20 with size 5 puts the next chunk at 26.
        at = body + size + (size & 1);
    }
    if (!haveFormat) return fail("no format chunk before the samples");
    if (!data) return fail("no data chunk");
    const size_t frameBytes = size_t(channels) * 2;
    // Dividing first drops a partial frame: 10 stereo bytes give 2 frames, so 4 samples.
    std::vector<int16_t> samples(dataSize / frameBytes * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(u16(data + 2 * i));
    return fromSamples(std::move(samples), channels, rate);
}

std::shared_ptr<AudioClip> AudioClip::loadAsset(std::string_view name, std::string& error) {
    std::filesystem::path file;
    if (!contentFile("sounds", name, ".wav", file, error)) return nullptr;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = contentRelative(file) + ": cannot open the file";
        return nullptr;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fromWav(bytes, contentRelative(file), error);
}

}  // namespace engine
