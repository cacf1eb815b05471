#pragma once
// Text glyphs of one font at one pixel size, baked with stb_truetype into a coverage image
// (white with the coverage in alpha), for crisp text at that exact size. No GL here.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Texture.h"

namespace engine {

struct GlyphQuad {
    glm::vec2 min{0.f}, max{0.f};  ///< [Unit: px] corners from the pen position, y up
    glm::vec2 uvMin{0.f}, uvMax{0.f};  ///< uvMin at the top-left of the glyph's picture
    float     advance = 0.f;       ///< [Unit: px]
};

class FontAtlas {
public:
    /// Bakes Latin-1 and a few symbols; null with `error` when the bytes are not a font.
    static std::unique_ptr<FontAtlas> bake(std::shared_ptr<const std::vector<uint8_t>> ttf, float pixelHeight,
                                           std::string& error);
    FontAtlas();
    ~FontAtlas();

    float pixelHeight() const { return pixelHeight_; }
    float ascent() const { return ascent_; }        ///< [Unit: px] above the baseline
    float descent() const { return descent_; }      ///< [Unit: px] below the baseline (negative)
    float lineHeight() const { return ascent_ - descent_ + lineGap_; }
    /// The glyph of a code point; unknown ones fall back to '?'.
    const GlyphQuad& glyph(uint32_t codepoint) const;
    float kerning(uint32_t left, uint32_t right) const;  ///< [Unit: px]
    /// Width of one line of UTF-8 text.
    float lineWidth(std::string_view utf8) const;
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    glm::vec2 whiteTexel() const { return whiteTexel_; }  ///< a fully covered spot, for plain quads

    static uint32_t nextCodepoint(std::string_view s, size_t& i);

private:
    struct Info;
    std::shared_ptr<const std::vector<uint8_t>> ttf_;
    std::unique_ptr<Info> info_;
    float pixelHeight_ = 0, scale_ = 0, ascent_ = 0, descent_ = 0, lineGap_ = 0;
    std::unordered_map<uint32_t, GlyphQuad> glyphs_;
    GlyphQuad missing_;
    glm::vec2 whiteTexel_{0.f};
    std::shared_ptr<Texture> texture_;
};

}  // namespace engine
