// The PNG check and decoder on arbitrary bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/AssetBytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    std::string why;
    engine::decodePng(bytes, w, h, rgba, why);
    return 0;
}
