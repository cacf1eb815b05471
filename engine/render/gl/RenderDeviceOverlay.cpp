// The statistics overlay: a dark panel with a few lines of text in the top-left corner.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/render/gl/FontAtlas.h"
#include "engine/render/gl/RenderDevice.h"

namespace engine {

void RenderDevice::drawOverlay(const std::vector<std::string>& lines, glm::ivec2 size, float dpiScale, FrameStats& stats) {
    // Scales below 1 count as 1, so the text never drops under 13 pixels; a scale of 1.5 gives
    // 19.5, rounded to 20.
    const float px = std::round(13.f * std::max(dpiScale, 1.f));
    if (!overlayFontTried_) {
        // Set before the attempt, so a missing font is logged once and not every frame. The first
        // call's px fixes the baked size.
        overlayFontTried_ = true;
        const auto file = contentDir() / "fonts" / "DejaVuSans.ttf";
        std::ifstream in(file, std::ios::binary);
        auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::string error;
        overlayFont_ = FontAtlas::bake(bytes, px, error);
        if (!overlayFont_) logError(contentRelative(file) + ": the statistics overlay has no font: " + (in ? error : "cannot open the file"));
    }
    // One unit is one pixel, with the origin at the bottom-left and y upward.
    const glm::mat4 ortho = glm::ortho(0.f, float(size.x), 0.f, float(size.y), -1.f, 1.f);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The batch is shared with the UI, so the count restarts here and the total added below covers
    // just the calls from this point.
    quads_->resetCount();
    quads_->begin(uiProgram_, ortho);
    // Without a font the panel is still drawn, sized by rough guesses per line and per byte.
    const float lineH = overlayFont_ ? std::ceil(overlayFont_->lineHeight()) : px * 1.2f;
    float width = 0.f;
    for (const auto& l : lines) width = std::max(width, overlayFont_ ? overlayFont_->lineWidth(l) : float(l.size()) * px * 0.6f);
    const float pad = std::round(6.f * std::max(dpiScale, 1.f));
    const float top = float(size.y) - pad;
    // With a height of 720, pad 6 and three lines of 16, the panel runs from 714 down to 714 - 48
    // - 12 = 654.
    const glm::vec3 panel[4] = {{pad, top - lineH * float(lines.size()) - 2 * pad, 0},
                                {pad + width + 2 * pad, top - lineH * float(lines.size()) - 2 * pad, 0},
                                {pad + width + 2 * pad, top, 0},
                                {pad, top, 0}};
    const glm::vec2 zero[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    quads_->quad(cache_->white(), panel, zero, {0.f, 0.f, 0.f, 0.6f});
    if (overlayFont_) {
        const GLuint tex = cache_->texture(*overlayFont_->texture());
        // y is the baseline: one pad below the panel's top, then down by the ascent.
        float y = top - pad - std::round(overlayFont_->ascent());
        for (const auto& line : lines) {
            float x = 2 * pad;
            // nextCodepoint() moves i past the character it reads, so the loop has no step of its
            // own.
            for (size_t i = 0; i < line.size();) {
                const GlyphQuad& g = overlayFont_->glyph(FontAtlas::nextCodepoint(line, i));
                const glm::vec3 c[4] = {{x + g.min.x, y + g.min.y, 0}, {x + g.max.x, y + g.min.y, 0},
                                        {x + g.max.x, y + g.max.y, 0}, {x + g.min.x, y + g.max.y, 0}};
                // v grows downward in the atlas, so the bottom corners take uvMax.y.
                const glm::vec2 uv[4] = {{g.uvMin.x, g.uvMax.y}, {g.uvMax.x, g.uvMax.y}, {g.uvMax.x, g.uvMin.y}, {g.uvMin.x, g.uvMin.y}};
                quads_->quad(tex, c, uv, {1.f, 1.f, 1.f, 1.f});
                x += g.advance;
            }
            y -= lineH;
        }
    }
    // Must come before the count is read and blending is turned off.
    quads_->flush();
    stats.drawCalls += quads_->drawCalls();
    glDisable(GL_BLEND);
}

}  // namespace engine
