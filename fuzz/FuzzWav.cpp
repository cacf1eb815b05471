// The WAV reader on arbitrary bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader is given a vector, so the input is copied first; size 0 gives an empty one.
    const std::vector<uint8_t> bytes(data, data + size);
    std::string error;
    engine::AudioClip::fromWav(bytes, "sounds/fuzz.wav", error);
    return 0;
}
