// The font check on arbitrary bytes; a font that passes is measured and rasterised, as the UI does.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/AssetBytes.h"
#include "engine/render/gl/FontAtlas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    if (!engine::checkTrueType(data, size, why)) return 0;
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    auto atlas = engine::FontAtlas::bake(bytes, 16.f, why);
    if (atlas) atlas->kerning('A', 'V');
    return 0;
}
