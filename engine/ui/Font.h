#pragma once
// A TrueType font: content/fonts/<name>.ttf, kept as its bytes for the renderer. Text is
// measured with the font's own advances and kerning; without a font, with an estimate.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Assets.h"

namespace engine {

/// Decodes the UTF-8 code point at `i` and moves `i` past it; malformed bytes read as U+FFFD.
uint32_t nextCodepoint(std::string_view s, size_t& i);

class Font final : public Asset {
public:
    Font();
    ~Font() override;

    const std::vector<uint8_t>& data() const { return data_; }  ///< the .ttf file

    /// Width of the widest line and height of all lines of `text` (lines split at '\n'), for
    /// a font size in any unit (the result is in that unit).
    glm::vec2 measure(std::string_view text, float size, float lineSpacing = 1.f) const;
    /// The same estimate used when a text has no font: 0.55 em per character, 1.15 em per line.
    static glm::vec2 estimate(std::string_view text, float size, float lineSpacing = 1.f);

    static std::shared_ptr<Font> loadAsset(std::string_view name, std::string& error);

private:
    struct Face;
    std::vector<uint8_t>  data_;
    std::unique_ptr<Face> face_;
};

}  // namespace engine
