/*
 * Paints the UI system's laid-out canvases as textured quads through one shared quad batch.
 * `prepare` asks for the layout first; the world and screen passes then each set their GL state,
 * begin the batch, send every canvas's elements down to the image and text routines, and flush.
 * Positions stay in canvas units until a `Space` maps them to world metres or pixels. Painting
 * order is what puts one thing over another, so the order of the calls matters. Font atlases are
 * baked on first use and kept per font and pixel size.
 */
#include "engine/render/gl/UiPainter.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/gl/FontAtlas.h"
#include "engine/render/gl/GpuCache.h"
#include "engine/render/gl/QuadBatch.h"
#include "engine/render/gl/RenderDevice.h"
#include "engine/render/gl/RenderQueue.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/Outline.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;

// Null when there is no engine or no UI module; each caller checks and then does nothing.
UiSystem* uiSystem() { return Engine::exists() ? Engine::get().findModule<UiSystem>() : nullptr; }

glm::vec4 vec(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// Where a ray from `c` along `d` leaves the rectangle (c inside or on its edge).
glm::vec2 rayToEdge(const UiRect& r, glm::vec2 c, glm::vec2 d) {
    // The nearest side the ray heads for wins. In a 100 by 50 rectangle from (50, 25) along (0.8,
    // 0.6), the right side is 62.5 away and the top 41.7, so the ray leaves at about (83.3, 50).
    // Components near zero are skipped to avoid dividing by them, so `d` must not be zero on both
    // axes.
    float t = 1e30f;
    if (d.x > 1e-6f) t = std::min(t, (r.max.x - c.x) / d.x);
    if (d.x < -1e-6f) t = std::min(t, (r.min.x - c.x) / d.x);
    if (d.y > 1e-6f) t = std::min(t, (r.max.y - c.y) / d.y);
    if (d.y < -1e-6f) t = std::min(t, (r.min.y - c.y) / d.y);
    // With the centre on a side or corner the distance can be zero or, by rounding, slightly
    // negative; the floor stops the point from stepping backwards.
    return c + d * std::max(t, 0.f);
}

// A radial fill: the centre, the direction where the clockwise sweep starts and the sweep size.
struct Radial {
    glm::vec2 centre;
    float     startAngle;  ///< [Unit: rad] of the clockwise start
    float     sweep;       ///< [Unit: rad] the whole fill
};

Radial radialFill(const Image& img, const UiRect& r) {
    // The origin indexes the four-entry tables below, so values out of range are pulled in.
    const int o = std::clamp(img.fillOrigin, 0, 3);
    const glm::vec2 mid = r.center();
    // Angles are measured with y up, so a clockwise sweep runs toward smaller angles.
    auto angle = [](glm::vec2 d) { return std::atan2(d.y, d.x); };
    switch (img.fillMethod) {
    case FillMethod::Radial90: {
        // Origins go bottom left, top left, top right, bottom right. Each start direction follows
        // a side so that a clockwise quarter turn stays inside: from the bottom left it starts
        // upward and ends to the right.
        const glm::vec2 corners[4] = {r.min, {r.min.x, r.max.y}, r.max, {r.max.x, r.min.y}};
        const glm::vec2 starts[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
        return {corners[o], angle(starts[o]), 0.5f * kPi};
    }
    case FillMethod::Radial180: {
        // Origins go bottom, left, top, right, with the centre in the middle of that side. From
        // the bottom the clockwise half turn starts to the left, passes through up and ends to the
        // right.
        const glm::vec2 edges[4] = {{mid.x, r.min.y}, {r.min.x, mid.y}, {mid.x, r.max.y}, {r.max.x, mid.y}};
        const glm::vec2 starts[4] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
        return {edges[o], angle(starts[o]), kPi};
    }
    default: {
        // A full turn about the middle, starting down, left, up or right. `drawImage` has already
        // dealt with the horizontal and vertical fills before it gets here.
        const glm::vec2 starts[4] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};
        return {mid, angle(starts[o]), 2.f * kPi};
    }
    }
}

}  // namespace

UiPainter::UiPainter(GpuCache& cache, QuadBatch& quads, GlProgram& program) : cache_(cache), quads_(quads), program_(program) {}
UiPainter::~UiPainter() = default;

// Gives the atlas for a font at a pixel size, or null when there are no bytes or baking fails. A
// null font stands for the default one. The cache owns the result. Sizes are clamped before the
// lookup, so 300 and 256 share an atlas, and `drawString` makes up the difference by scaling.
FontAtlas* UiPainter::atlas(const Font* font, int pixels) {
    pixels = std::clamp(pixels, 4, 256);
    auto& slot = atlases_[{font, pixels}];
    if (slot) return slot.get();
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    if (font) {
        bytes = std::make_shared<const std::vector<uint8_t>>(font->data());
    } else {
        if (!defaultFontTried_) {
            // Set before reading, so a missing file is looked for and reported once only; later
            // calls go on with no bytes.
            defaultFontTried_ = true;
            const auto file = contentDir() / "fonts" / "DejaVuSans.ttf";
            std::ifstream in(file, std::ios::binary);
            if (in) defaultFont_ = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            else logError(contentRelative(file) + ": the default UI font is missing; texts without a font are not drawn");
        }
        bytes = defaultFont_;
    }
    if (!bytes) return nullptr;
    std::string error;
    slot = FontAtlas::bake(bytes, float(pixels), error);
    if (!slot) {
        logError("font \"" + (font ? font->assetName() : std::string("DejaVuSans")) + "\": " + error);
        return nullptr;
    }
    // Filed under the GL texture name, because that is what `plainTexture` can ask the batch for.
    whiteTexels_[cache_.texture(*slot->texture())] = slot->whiteTexel();
    return slot.get();
}

GLuint UiPainter::plainTexture(glm::vec2& uv) const {
    // Plain quads join the pending run when its texture is an atlas with a white corner.
    const GLuint current = quads_.texture();
    if (auto it = whiteTexels_.find(current); it != whiteTexels_.end()) {
        uv = it->second;
        return current;
    }
    // The white texture is the fallback when the pending texture is not a known atlas; `uv` is set
    // on both paths.
    uv = {0.5f, 0.5f};
    return cache_.white();
}

// All four corners share one texture coordinate, so the rectangle is a flat colour; a texture
// passed in is sampled at its centre only.
void UiPainter::drawRect(const UiRect& r, const Space& space, const glm::vec4& color, GLuint texture) {
    glm::vec2 uv(0.5f);
    const GLuint tex = texture ? texture : plainTexture(uv);
    const glm::vec3 c[4] = {space.at(r.min), space.at({r.max.x, r.min.y}), space.at(r.max), space.at({r.min.x, r.max.y})};
    const glm::vec2 uvs[4] = {uv, uv, uv, uv};
    quads_.quad(tex, c, uvs, color);
}

// A partial horizontal or vertical fill draws one cut-down quad, a partial radial fill a fan, and
// everything else the whole rectangle. `colorOverride` replaces the image's own tint, which is how
// `drawElement` draws shadow and outline copies.
void UiPainter::drawImage(const Image& img, const UiRect& r, const Space& space, glm::vec2 offset, const glm::vec4* colorOverride) {
    const glm::vec4 color = colorOverride ? *colorOverride : vec(img.drawColor());
    if (color.a <= 0.f) return;
    UiRect rect{r.min + offset, r.max + offset};
    glm::vec2 plainUv(0.5f);
    const GLuint tex = img.sprite ? cache_.sprite(img.sprite) : plainTexture(plainUv);
    auto uvAt = [&](glm::vec2 p) {
        if (!img.sprite) return plainUv;
        // Measured against the whole rectangle, not the drawn part, so a partial fill crops the
        // sprite instead of squeezing it. The lower limit on the size avoids dividing by zero in
        // an empty rectangle.
        const glm::vec2 f = (p - rect.min) / glm::max(rect.size(), glm::vec2(1e-6f));
        return glm::vec2(f.x, 1.f - f.y);  // sprite rows run from the top
    };
    auto drawQuad = [&](const UiRect& q) {
        const glm::vec2 corners[4] = {q.min, {q.max.x, q.min.y}, q.max, {q.min.x, q.max.y}};
        glm::vec3 c[4];
        glm::vec2 uv[4];
        for (int i = 0; i < 4; ++i) {
            c[i] = space.at(corners[i]);
            uv[i] = uvAt(corners[i]);
        }
        quads_.quad(tex, c, uv, color);
    };
    // The fill amount counts only for filled images; other types ignore it and draw whole.
    const float fill = img.type == ImageType::Filled ? img.fillAmount() : 1.f;
    if (fill <= 0.f) return;
    if (img.type == ImageType::Filled && fill < 1.f &&
        (img.fillMethod == FillMethod::Horizontal || img.fillMethod == FillMethod::Vertical)) {
        UiRect part = rect;
        if (img.fillMethod == FillMethod::Horizontal) {
            // Origin 1 fills from the right (or the top below), other values from the left or
            // bottom. For x from 0 to 200 and a fill of 0.25, origin 1 keeps 150 to 200.
            if (img.fillOrigin == 1) part.min.x = rect.max.x - rect.width() * fill;
            else part.max.x = rect.min.x + rect.width() * fill;
        } else {
            if (img.fillOrigin == 1) part.min.y = rect.max.y - rect.height() * fill;
            else part.max.y = rect.min.y + rect.height() * fill;
        }
        drawQuad(part);
        return;
    }
    if (img.type == ImageType::Filled && fill < 1.f) {
        const Radial rf = radialFill(img, rect);
        const float sweep = rf.sweep * fill;
        const float sign = img.fillClockwise ? -1.f : 1.f;
        const float start = img.fillClockwise ? rf.startAngle : rf.startAngle - rf.sweep;
        const float from = img.fillClockwise ? start : start + rf.sweep;
        // The fan's first point is its hub; the rim points follow in sweep order.
        std::vector<glm::vec3> points{space.at(rf.centre)};
        std::vector<glm::vec2> uvs{uvAt(rf.centre)};
        // One step per 5 degrees at most: a quarter of a 90 degree fill is 22.5 degrees, so 5
        // steps and 6 rim points. Small steps keep the chords close to the rectangle's outline at
        // its corners.
        const int steps = std::max(2, int(std::ceil(sweep / (kPi / 36.f))));
        for (int i = 0; i <= steps; ++i) {
            const float a = from + sign * sweep * float(i) / float(steps);
            const glm::vec2 p = rayToEdge(rect, rf.centre, {std::cos(a), std::sin(a)});
            points.push_back(space.at(p));
            uvs.push_back(uvAt(p));
        }
        quads_.fan(tex, points, uvs, color);
        return;
    }
    drawQuad(rect);
}

// Picks an atlas near the size the text has on its target, breaks and places the lines in atlas
// pixels, and scales each glyph back to canvas units. Font size 14 at 2 pixels per unit asks for
// 28 pixels, and one atlas pixel is then half a unit. Without an atlas nothing is drawn.
void UiPainter::drawString(std::string_view s, const Font* font, float fontSize, int align, float lineSpacing,
                           const UiRect& r, const Space& space, glm::vec2 offset, const glm::vec4& color) {
    if (s.empty() || color.a <= 0.f || fontSize <= 0.f) return;
    const int pixels = int(std::lround(fontSize * space.textPixelsPerUnit));
    FontAtlas* a = atlas(font, pixels);
    if (!a) return;
    const float toUnits = fontSize / a->pixelHeight();  // atlas pixels → canvas units
    const float width = r.width() / toUnits;

    // Lines split at '\n'; a line wider than the rectangle wraps at spaces.
    std::vector<std::string_view> lines;
    size_t start = 0;
    // Runs one past the end so that the last line is closed without a '\n'. Empty lines are kept:
    // "a\n\nb" gives three.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] != '\n') continue;
        std::string_view line = s.substr(start, i - start);
        // The half pixel of slack stops rounding from wrapping text whose rectangle is just its
        // own width.
        while (a->lineWidth(line) > width + 0.5f) {
            size_t cut = std::string_view::npos;
            // Looks from the end for the last space whose left part fits. Index 0 is never tried,
            // so a cut never leaves an empty line and the loop always gets shorter. When no space
            // fits, the rest stays on one line and runs over the edge.
            for (size_t k = line.size(); k-- > 1;)
                if (line[k] == ' ' && a->lineWidth(line.substr(0, k)) <= width + 0.5f) {
                    cut = k;
                    break;
                }
            if (cut == std::string_view::npos) break;
            lines.push_back(line.substr(0, cut));
            // The space at the cut is dropped, so the next line does not start with it.
            line = line.substr(cut + 1);
        }
        lines.push_back(line);
        start = i + 1;
    }
    const float lineH = a->lineHeight() * lineSpacing;
    const float blockH = a->ascent() - a->descent() + lineH * float(lines.size() - 1);
    // For example 3 gives column 0 and row 1, middle left.
    const int column = align % 3, row = align / 3;  // TextAnchor: upper/middle/lower × left/center/right
    const float top = r.max.y / toUnits;
    // The first line's baseline, with y up: the upper row hangs the ascent from the top edge, the
    // middle row centres the block, and the lower row rests the last line's descent on the bottom
    // edge.
    float baseline = row == 0 ? top - a->ascent()
                   : row == 1 ? (r.min.y + r.max.y) * 0.5f / toUnits + blockH * 0.5f - a->ascent()
                              : r.min.y / toUnits - a->descent() + lineH * float(lines.size() - 1);
    const GLuint tex = cache_.texture(*a->texture());
    // Turned into atlas pixels because each glyph corner is multiplied by `toUnits` again below.
    const glm::vec2 off = offset / toUnits;
    for (std::string_view line : lines) {
        const float w = a->lineWidth(line);
        float x = column == 0 ? r.min.x / toUnits : column == 1 ? (r.min.x + r.max.x) * 0.5f / toUnits - w * 0.5f : r.max.x / toUnits - w;
        float y = baseline;
        // Only the start of the line is rounded, to whole atlas pixels; kerning and advances then
        // add their fractions. World canvases leave it off, since their texels do not line up with
        // the screen's pixels.
        if (space.snap) {
            x = std::round(x);
            y = std::round(y);
        }
        uint32_t previous = 0;
        for (size_t i = 0; i < line.size();) {
            // Moves `i` past the character it reads, which is why the loop has no step of its own.
            // Zero in `previous` means there is no glyph yet to kern against.
            const uint32_t cp = FontAtlas::nextCodepoint(line, i);
            if (previous) x += a->kerning(previous, cp);
            previous = cp;
            const GlyphQuad& g = a->glyph(cp);
            // Glyphs with an empty box, such as a space, draw nothing but still advance.
            if (g.max.x > g.min.x) {
                const glm::vec2 p0 = (glm::vec2(x, y) + g.min + off) * toUnits, p1 = (glm::vec2(x, y) + g.max + off) * toUnits;
                const glm::vec3 c[4] = {space.at(p0), space.at({p1.x, p0.y}), space.at(p1), space.at({p0.x, p1.y})};
                // Atlas rows run from the top, so the quad's lower corners take the larger v.
                const glm::vec2 uv[4] = {{g.uvMin.x, g.uvMax.y}, {g.uvMax.x, g.uvMax.y}, {g.uvMax.x, g.uvMin.y}, {g.uvMin.x, g.uvMin.y}};
                quads_.quad(tex, c, uv, color);
            }
            x += g.advance;
        }
        baseline -= lineH;
    }
}

void UiPainter::drawText(const Text& t, const UiRect& r, const Space& space, glm::vec2 offset, const glm::vec4& color) {
    drawString(t.text, t.font.get(), float(t.fontSize), int(t.alignment), t.lineSpacing, r, space, offset, color);
}

// Elements whose graphic is neither an image nor a text are skipped.
void UiPainter::drawElement(const UiElement& e, const Space& space) {
    const Graphic* g = e.graphic;
    if (!g) return;
    const Image* image = dynamic_cast<const Image*>(g);
    const Text* text = image ? nullptr : dynamic_cast<const Text*>(g);
    if (!image && !text) return;
    const glm::vec4 own = vec(g->drawColor());
    // A fully transparent graphic takes its shadow and outline with it, whatever `useGraphicAlpha`
    // says.
    if (own.a <= 0.f) return;
    // Counts the element once, however many copies follow: with both shadow and outline a text is
    // drawn six times.
    ++elements_;
    // Effects draw copies of the graphic behind it: the shadow first, then the outline.
    auto copy = [&](const Color& effect, bool useGraphicAlpha, glm::vec2 offset) {
        glm::vec4 c = vec(effect);
        // Makes the effect fade with its graphic: an effect alpha of 0.5 on a graphic at 0.5 gives
        // 0.25.
        if (useGraphicAlpha) c.a *= own.a;
        if (image) drawImage(*image, e.area, space, offset, &c);
        else drawText(*text, e.area, space, offset, c);
    };
    if (e.shadow && e.shadow->enabled()) copy(e.shadow->effectColor, e.shadow->useGraphicAlpha, e.shadow->effectDistance);
    if (e.outline && e.outline->enabled()) {
        const glm::vec2 d = e.outline->effectDistance;
        // Four copies pushed out along the diagonals make the rim that shows around the graphic.
        for (glm::vec2 o : {glm::vec2(d.x, d.y), glm::vec2(d.x, -d.y), glm::vec2(-d.x, d.y), glm::vec2(-d.x, -d.y)})
            copy(e.outline->effectColor, e.outline->useGraphicAlpha, o);
    }
    if (image) drawImage(*image, e.area, space, {0.f, 0.f}, nullptr);
    else drawText(*text, e.area, space, {0.f, 0.f}, own);
}

// Elements are painted in layout order, so later ones cover earlier ones. The count restarts for
// each canvas and is added to the frame's total.
void UiPainter::drawLayout(const UiCanvasLayout& layout, const Space& space, FrameStats& stats) {
    elements_ = 0;
    for (const UiElement& e : layout.elements) drawElement(e, space);
    stats.uiElements += elements_;
}

// Takes font, size and colour from the caption when there is one, so the list matches the closed
// dropdown. Backing, panel, row highlight and label are painted in that order, each over the last.
void UiPainter::drawDropdownList(const Dropdown& d, const Space& space) {
    const int n = int(d.options.size());
    if (n == 0) return;
    const Text* caption = d.captionText.get();
    const float fontSize = caption ? float(caption->fontSize) : 14.f;
    const Font* font = caption ? caption->font.get() : nullptr;
    const glm::vec4 textColor = caption ? vec(caption->color) : glm::vec4(0.15f, 0.15f, 0.15f, 1.f);
    const UiRect first = d.itemRect(0), last = d.itemRect(n - 1);
    // Item 0 is the top row, so the list runs from the last item's lower left corner to the first
    // item's upper right.
    const UiRect all{last.min, first.max};
    // Reaches one unit past the panel on each side, which leaves a thin dark border once the panel
    // covers the middle.
    drawRect({all.min - glm::vec2(1.f), all.max + glm::vec2(1.f)}, space, {0.f, 0.f, 0.f, 0.35f});
    drawRect(all, space, {0.97f, 0.97f, 0.97f, 1.f});
    for (int i = 0; i < n; ++i) {
        const UiRect item = d.itemRect(i);
        // Hover wins over the current value when both fall on the same row.
        if (i == d.hoveredItem()) drawRect(item, space, {0.80f, 0.88f, 1.f, 1.f});
        else if (i == d.value()) drawRect(item, space, {0.90f, 0.90f, 0.90f, 1.f});
        // Ten units, or a tenth of the width in rows narrower than 100: a 60 unit row gets 6.
        const float pad = std::min(10.f, item.width() * 0.1f);
        const UiRect label{{item.min.x + pad, item.min.y}, {item.max.x - pad, item.max.y}};
        drawString(d.options[size_t(i)], font, fontSize, int(TextAnchor::MiddleLeft), 1.f, label, space, {0.f, 0.f}, textColor);
    }
}

void UiPainter::prepare() {
    if (UiSystem* ui = uiSystem()) ui->layoutNow();
}

// Does not test the view, so `drawWorldCanvases` may still find nothing to draw after a true.
bool UiPainter::hasWorldCanvases() const {
    UiSystem* ui = uiSystem();
    if (!ui) return false;
    for (const UiCanvasLayout& l : ui->canvases())
        if (l.canvas && l.canvas->mode == CanvasMode::World && !l.elements.empty()) return true;
    return false;
}

void UiPainter::drawWorldCanvases(const ViewParams& view, FrameStats& stats) {
    UiSystem* ui = uiSystem();
    if (!ui) return;
    const Frustum frustum = Frustum::fromMatrix(view.viewProjection);
    std::vector<std::pair<float, const UiCanvasLayout*>> order;
    for (const UiCanvasLayout& l : ui->canvases()) {
        if (!l.canvas || l.canvas->mode != CanvasMode::World || l.elements.empty()) continue;
        const glm::vec3 centre = l.canvas->canvasToWorld(l.canvas->referenceResolution * 0.5f);
        // Half the diagonal: a canvas of 4 by 3 metres at scale 1 gets a radius of 2.5, which
        // covers it at any rotation.
        const float radius = glm::length(l.canvas->worldSize * glm::vec2(l.canvas->transform().lossyScale())) * 0.5f;
        if (!frustum.touches(centre, radius)) continue;
        // Points into the list `canvases()` hands out, so that list must stay unchanged until the
        // loop below is done.
        order.push_back({glm::length(centre - view.position), &l});
    }
    if (order.empty()) return;
    // Far to near, because blended canvases do not write depth and must be painted over one
    // another in order.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    glEnable(GL_BLEND);
    // Alpha has factors of its own so that the target stays opaque: 0.5 over 1 gives 0.5 + 0.5 =
    // 1, where the colour factors would leave 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The scene can still hide a canvas through the depth test, but the quads of a canvas, lying
    // in one plane, do not write depth against each other.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    // The batch is shared, so the count is cleared to make `drawCalls` below cover this pass only.
    quads_.resetCount();
    quads_.begin(program_, view.viewProjection);
    for (const auto& [distance, l] : order) {
        Space s;
        s.origin = l->canvas->canvasToWorld({0.f, 0.f});
        // The steps for one canvas unit, found as differences from the origin; this relies on
        // `canvasToWorld` being affine.
        s.unitX = l->canvas->canvasToWorld({1.f, 0.f}) - s.origin;
        s.unitY = l->canvas->canvasToWorld({0.f, 1.f}) - s.origin;
        // A fixed density whatever the distance to the camera, so moving the view bakes no new
        // atlases.
        s.textPixelsPerUnit = 2.f;
        drawLayout(*l, s, stats);
    }
    // Sends the last pending run; it has to come before the count is read and the blend state is
    // changed.
    quads_.flush();
    stats.drawCalls += quads_.drawCalls();
    // Depth clears obey the mask too, so leaving it off would stop a later clear from working.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void UiPainter::drawScreenCanvases(glm::ivec2 size, FrameStats& stats) {
    UiSystem* ui = uiSystem();
    if (!ui) return;
    // One unit per pixel with the origin at the bottom left, so y grows upward as in the canvas
    // rectangles.
    const glm::mat4 ortho = glm::ortho(0.f, float(size.x), 0.f, float(size.y), -1.f, 1.f);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Screen canvases go over whatever is in the target, so list order alone decides what is on
    // top.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    quads_.resetCount();
    quads_.begin(program_, ortho);
    for (const UiCanvasLayout& l : ui->canvases()) {
        if (!l.canvas || l.canvas->mode != CanvasMode::Screen) continue;
        Space s;
        s.unitX = {l.scale, 0.f, 0.f};
        s.unitY = {0.f, l.scale, 0.f};
        // Bakes text at its size on screen: font size 14 at scale 1.5 uses a 21 pixel atlas.
        s.textPixelsPerUnit = l.scale;
        s.snap = true;
        drawLayout(l, s, stats);
    }
    // Painted after all the canvases so that the open list covers them, including those later in
    // the list than its own.
    if (const Dropdown* d = ui->openDropdown()) {
        const RectTransform* r = d->object().get<RectTransform>();
        const Canvas* c = r ? r->canvas() : nullptr;
        if (c && c->mode == CanvasMode::Screen) {
            Space s;
            const float scale = c->scaleFactor();
            s.unitX = {scale, 0.f, 0.f};
            s.unitY = {0.f, scale, 0.f};
            s.textPixelsPerUnit = scale;
            s.snap = true;
            drawDropdownList(*d, s);
        }
    }
    quads_.flush();
    stats.drawCalls += quads_.drawCalls();
    glDisable(GL_BLEND);
}

}  // namespace engine
