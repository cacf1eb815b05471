/*
 * Turns TrueType bytes into a square texture of glyph pictures plus the metrics needed to lay out
 * text. Baking packs a fixed set of code points, growing the image until they fit, then stores a
 * quad for each and a white patch for plain shapes. Later lookups read that table, while kerning
 * still goes to the font data, which the atlas therefore keeps alive.
 */
#include "engine/render/gl/FontAtlas.h"

#include "engine/render/AssetBytes.h"
#include "engine/ui/Font.h"

#include <stb_rect_pack.h>
#include <stb_truetype.h>

namespace engine {

// Defined here so that the header needs no stb types; the constructor and destructor are defaulted
// below it because unique_ptr needs the complete type.
struct FontAtlas::Info {
    stbtt_fontinfo font{};
};

FontAtlas::FontAtlas() = default;
FontAtlas::~FontAtlas() = default;

// The engine:: qualifier is needed: without it the function would call itself.
uint32_t FontAtlas::nextCodepoint(std::string_view s, size_t& i) { return engine::nextCodepoint(s, i); }

std::unique_ptr<FontAtlas> FontAtlas::bake(std::shared_ptr<const std::vector<uint8_t>> ttf, float pixelHeight,
                                           std::string& error) {
    auto a = std::make_unique<FontAtlas>();
    a->info_ = std::make_unique<Info>();
    if (!ttf || !checkTrueType(ttf->data(), ttf->size(), error)) {
        if (!ttf) error = "no font data";
        return nullptr;
    }
    if (!stbtt_InitFont(&a->info_->font, ttf->data(), stbtt_GetFontOffsetForIndex(ttf->data(), 0))) {
        error = "the font data is not a TrueType font";
        return nullptr;
    }
    // The stb font info points into these bytes, so the atlas must hold them as long as itself.
    // The parameter is empty from here on; use ttf_.
    a->ttf_ = std::move(ttf);
    a->pixelHeight_ = pixelHeight;
    // Maps the em square to pixelHeight: with 2048 units per em and 32 px the scale is 1/64, so an
    // ascent of 1900 units becomes about 29.7 px.
    a->scale_ = stbtt_ScaleForMappingEmToPixels(&a->info_->font, pixelHeight);
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&a->info_->font, &asc, &desc, &gap);
    a->ascent_ = float(asc) * a->scale_;
    a->descent_ = float(desc) * a->scale_;
    a->lineGap_ = float(gap) * a->scale_;

    // Latin-1 plus the punctuation and arrows the menus use.
    std::vector<int> codepoints;
    // 95 printable ASCII characters, then 96 from Latin-1, skipping the control codes 127 to 159;
    // with the 20 symbols that makes 211.
    for (int c = 32; c < 127; ++c) codepoints.push_back(c);
    for (int c = 160; c < 256; ++c) codepoints.push_back(c);
    for (int c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2190, 0x2191, 0x2192,
                  0x2193, 0x25B2, 0x25B6, 0x25BC, 0x25C0, 0x2713, 0x2715, 0xFFFD})
        codepoints.push_back(c);

    // First guess from the glyph area: at 32 px, 32 * 32 * 211 * 0.9 is about 194,458 pixels, more
    // than 256 * 256, so packing starts at 512.
    int size = 256;
    while (size * size < int(pixelHeight * pixelHeight * float(codepoints.size()) * 0.9f) && size < 4096) size *= 2;
    std::vector<stbtt_packedchar> packed(codepoints.size());
    std::vector<uint8_t> coverage;
    // Each retry doubles the side and starts from a cleared image; 4096 is the last size tried.
    for (;; size *= 2) {
        coverage.assign(size_t(size) * size_t(size), 0);
        stbtt_pack_context pc;
        // The last rows stay out of the packing: a white corner there lets plain quads share the atlas.
        if (!stbtt_PackBegin(&pc, coverage.data(), size, size - 4, size, 1, nullptr)) {
            error = "cannot start packing the font";
            return nullptr;
        }
        stbtt_pack_range range{};
        // STBTT_POINT_SIZE selects em-based sizing, the same as scale_; a plain height would make
        // the glyphs disagree with the metrics and kerning.
        range.font_size = STBTT_POINT_SIZE(pixelHeight);
        range.array_of_unicode_codepoints = codepoints.data();
        range.num_chars = int(codepoints.size());
        range.chardata_for_range = packed.data();
        const int ok = stbtt_PackFontRanges(&pc, a->ttf_->data(), 0, &range, 1);
        stbtt_PackEnd(&pc);
        if (ok || size >= 4096) break;
    }
    for (size_t i = 0; i < codepoints.size(); ++i) {
        float x = 0, y = 0;
        stbtt_aligned_quad q;
        stbtt_GetPackedQuad(packed.data(), size, size, int(i), &x, &y, &q, 1);
        GlyphQuad g;
        // stb's y points down and the quad's points up, so the values are negated and swapped: y0
        // = -20 and y1 = 4 give min.y = -4 and max.y = 20. The texture coordinates keep their
        // order, as rows run from the top.
        g.min = {q.x0, -q.y1};
        g.max = {q.x1, -q.y0};
        g.uvMin = {q.s0, q.t0};
        g.uvMax = {q.s1, q.t1};
        g.advance = packed[i].xadvance;
        a->glyphs_[uint32_t(codepoints[i])] = g;
    }
    a->missing_ = a->glyphs_['?'];
    for (int y = size - 4; y < size; ++y)
        for (int x = 0; x < 4; ++x) coverage[size_t(y) * size_t(size) + size_t(x)] = 255;
    // The centre of the 4 x 4 white patch, so bilinear sampling touches only white texels. For
    // size 256 it is (2/256, 254/256).
    a->whiteTexel_ = {2.f / float(size), (float(size) - 2.f) / float(size)};
    std::vector<uint8_t> rgba(coverage.size() * 4);
    for (size_t i = 0; i < coverage.size(); ++i) {
        // Colour is white even where coverage is 0, so filtering at glyph edges blends only alpha
        // and leaves no dark fringe.
        rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
        rgba[i * 4 + 3] = coverage[i];
    }
    a->texture_ = std::make_shared<Texture>();
    a->texture_->mipmaps = false;
    a->texture_->wrap = TextureWrap::Clamp;
    a->texture_->filter = TextureFilter::Bilinear;
    a->texture_->setPixels(size, size, std::move(rgba));
    return a;
}

const GlyphQuad& FontAtlas::glyph(uint32_t cp) const {
    auto it = glyphs_.find(cp);
    return it == glyphs_.end() ? missing_ : it->second;
}

float FontAtlas::kerning(uint32_t left, uint32_t right) const {
    return float(stbtt_GetCodepointKernAdvance(&info_->font, int(left), int(right))) * scale_;
}

// Adds advances and the kerning between neighbours; the loop relies on nextCodepoint to move i
// forward. A previous of 0 means there is no left neighbour yet.
float FontAtlas::lineWidth(std::string_view s) const {
    float w = 0.f;
    uint32_t previous = 0;
    for (size_t i = 0; i < s.size();) {
        const uint32_t cp = nextCodepoint(s, i);
        if (previous) w += kerning(previous, cp);
        w += glyph(cp).advance;
        previous = cp;
    }
    return w;
}

}  // namespace engine
