#pragma once
// Draws the UI model's canvases as laid out by the UI system: world canvases (health bars)
// inside the 3D scene, depth-tested and far to near, then screen canvases over the frame, then
// an open dropdown's list in front of everything. Every element becomes quads of one stream, so
// thousands of bars cost a few draw calls; text comes from font atlases baked at the exact pixel
// size it is drawn at.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include "engine/core/Fields.h"
#include "engine/ui/UiRect.h"

namespace engine {

class GpuCache;
class QuadBatch;
class GlProgram;
class FontAtlas;
class Font;
class Image;
class Text;
class Dropdown;
struct UiElement;
struct UiCanvasLayout;
struct ViewParams;
struct FrameStats;

class UiPainter {
public:
    UiPainter(GpuCache& cache, QuadBatch& quads, GlProgram& program);
    ~UiPainter();

    /// Lays the UI out for this frame (values set by this frame's code show at once).
    void prepare();
    bool hasWorldCanvases() const;
    void drawWorldCanvases(const ViewParams& view, FrameStats& stats);
    void drawScreenCanvases(glm::ivec2 size, FrameStats& stats);

    /// The atlas of a font (null: the shipped DejaVu Sans) at a pixel size; null when no font loads.
    FontAtlas* atlas(const Font* font, int pixels);

private:
    /// Maps canvas units to the drawing space (screen pixels or world metres).
    struct Space {
        glm::vec3 origin{0.f}, unitX{1, 0, 0}, unitY{0, 1, 0};
        float     textPixelsPerUnit = 1.f;  ///< the size text is baked at, per canvas unit
        bool      snap = false;             ///< round text to whole pixels (screen canvases)
        glm::vec3 at(glm::vec2 p) const { return origin + unitX * p.x + unitY * p.y; }
    };
    void drawLayout(const UiCanvasLayout& layout, const Space& space, FrameStats& stats);
    void drawElement(const UiElement& e, const Space& space);
    void drawImage(const Image& image, const UiRect& r, const Space& space, glm::vec2 offset, const glm::vec4* colorOverride);
    void drawText(const Text& text, const UiRect& r, const Space& space, glm::vec2 offset, const glm::vec4& color);
    void drawString(std::string_view s, const Font* font, float fontSize, int align, float lineSpacing, const UiRect& r,
                    const Space& space, glm::vec2 offset, const glm::vec4& color);
    void drawRect(const UiRect& r, const Space& space, const glm::vec4& color, GLuint texture = 0);
    void drawDropdownList(const Dropdown& d, const Space& space);
    GLuint plainTexture(glm::vec2& uv) const;

    GpuCache&  cache_;
    QuadBatch& quads_;
    GlProgram& program_;
    struct AtlasKey {
        const Font* font;
        int pixels;
        bool operator==(const AtlasKey&) const = default;
    };
    struct AtlasHash {
        size_t operator()(const AtlasKey& k) const { return std::hash<const void*>()(k.font) ^ (size_t(k.pixels) << 1); }
    };
    std::unordered_map<AtlasKey, std::unique_ptr<FontAtlas>, AtlasHash> atlases_;
    std::shared_ptr<const std::vector<uint8_t>> defaultFont_;
    bool defaultFontTried_ = false;
    GLuint currentTexture_ = 0;
    std::unordered_map<GLuint, glm::vec2> whiteTexels_;  ///< atlases with a white corner for plain quads
    int elements_ = 0;
};

}  // namespace engine
