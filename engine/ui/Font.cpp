/*
 * Loads TrueType files and measures text with them. Loading reads the bytes, checks them, then
 * sets up the stb_truetype face and its vertical metrics; a failure on the way returns null with
 * an error text. Measuring splits text into lines in one shared helper, which takes the width of a
 * line from either the font's metrics or the fixed estimate.
 */
#include "engine/ui/Font.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <stb_truetype.h>

#include "engine/render/AssetBytes.h"

namespace engine {

struct Font::Face {
    stbtt_fontinfo info{};
    float ascent = 0, descent = 0, lineGap = 0;  ///< font units
    float unitsPerEm = 1;
};

// Needs i below s.size(), and moves i by at least one byte, so decoding loops end. For E2 82 AC
// the lead byte leaves 2, and the next two bytes add six bits each, giving U+20AC.
uint32_t nextCodepoint(std::string_view s, size_t& i) {

    const auto b = uint8_t(s[i++]);
    if (b < 0x80) return b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    uint32_t cp = b & (0x3Fu >> extra);
    for (; extra > 0; --extra) {
        // The byte that breaks a sequence is not consumed, so decoding resumes with it.
        if (i >= s.size() || (uint8_t(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (uint8_t(s[i++]) & 0x3F);
    }
    return cp;
}

Font::Font() = default;
Font::~Font() = default;

namespace {


template <class LineWidth>
glm::vec2 measureLines(std::string_view text, float lineHeight, LineWidth&& width) {
    float widest = 0.f;
    int lines = 1;
    size_t start = 0;
    // Running one step past the end closes the last line. Empty text therefore counts as one line,
    // and "a\n" as two.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n') continue;
        widest = std::max(widest, width(text.substr(start, i - start)));
        if (i < text.size()) ++lines;
        start = i + 1;
    }
    return {widest, lineHeight * float(lines)};
}

}  // namespace

// At size 20 and spacing 1, "abc" measures 33 wide and 23 high.
glm::vec2 Font::estimate(std::string_view text, float size, float lineSpacing) {
    return measureLines(text, size * 1.15f * lineSpacing, [size](std::string_view line) {
        size_t count = 0;
        for (size_t i = 0; i < line.size();) {
            nextCodepoint(line, i);
            ++count;
        }
        return float(count) * size * 0.55f;
    });
}

glm::vec2 Font::measure(std::string_view text, float size, float lineSpacing) const {
    if (!face_) return estimate(text, size, lineSpacing);
    const Face& f = *face_;
    const float scale = size / f.unitsPerEm;
    // Descent is normally negative in font units, so subtracting it adds the part below the
    // baseline.
    const float lineHeight = (f.ascent - f.descent + f.lineGap) * scale * lineSpacing;
    return measureLines(text, lineHeight, [&](std::string_view line) {
        float w = 0.f;
        int previous = 0;
        for (size_t i = 0; i < line.size();) {
            const int glyph = stbtt_FindGlyphIndex(&f.info, int(nextCodepoint(line, i)));
            int advance = 0, bearing = 0;
            stbtt_GetGlyphHMetrics(&f.info, glyph, &advance, &bearing);
            // Glyph 0 marks both the start of a line and a character the font lacks; neither kerns
            // with what follows.
            if (previous) w += float(stbtt_GetGlyphKernAdvance(&f.info, previous, glyph)) * scale;
            w += float(advance) * scale;
            previous = glyph;
        }
        return w;
    });
}

std::shared_ptr<Font> Font::loadAsset(std::string_view name, std::string& error) {
    const std::string label = "fonts/" + std::string(name) + ".ttf";
    std::filesystem::path file;
    if (!contentFile("fonts", name, ".ttf", file, error)) return nullptr;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = label + ": no such font";
        return nullptr;
    }
    auto font = std::make_shared<Font>();
    font->data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto face = std::make_unique<Face>();
    // The stb_truetype face keeps pointing into these bytes, so data_ must not change or
    // reallocate while the face is in use.
    const unsigned char* bytes = font->data_.data();
    std::string why;
    // Must come before the stb_truetype calls, which receive no length and cannot tell where the
    // file ends.
    if (!checkTrueType(bytes, font->data_.size(), why)) {
        error = label + ": " + why;
        return nullptr;
    }
    const int offset = stbtt_GetFontOffsetForIndex(bytes, 0);
    if (offset < 0 || !stbtt_InitFont(&face->info, bytes, offset)) {
        error = label + ": not a TrueType font";
        return nullptr;
    }
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&face->info, &ascent, &descent, &gap);
    face->ascent = float(ascent);
    face->descent = float(descent);
    face->lineGap = float(gap);
    // ScaleForMappingEmToPixels(1) gives pixels per font unit at a 1-pixel em.
    face->unitsPerEm = 1.f / stbtt_ScaleForMappingEmToPixels(&face->info, 1.f);
    font->face_ = std::move(face);
    return font;
}

}  // namespace engine
