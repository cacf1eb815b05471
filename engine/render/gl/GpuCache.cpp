/*
 * Keeps GL copies of meshes, textures and sprites, uploading each when a draw first asks for it.
 * Every request stamps the entry with the current frame, and the end-of-frame step frees entries
 * whose stamp has grown too old. Meshes and textures are keyed by id, sprites by address with a
 * weak owner to tell a live sprite from a dead one. All of it, construction and destruction
 * included, needs the GL context to be current.
 */
#include "engine/render/gl/GpuCache.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"
#include "engine/ui/Sprite.h"

namespace engine {
namespace {
// Frames an entry may go unused before a sweep frees it.
constexpr uint64_t kKeepFrames = 600;

GLuint makeTexture(int w, int h, const uint8_t* rgba, bool smooth) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return id;
}
}  // namespace

// Makes the two built-in pictures, which live outside the maps and so are never swept.
GpuCache::GpuCache() {
    const uint8_t white[4] = {255, 255, 255, 255};
    white_ = makeTexture(1, 1, white, false);
    // A round, soft-edged dot: the default particle picture.
    const int n = 64;
    std::vector<uint8_t> dot(size_t(n * n * 4));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Samples pixel centres mapped to -1 … 1, so the dot is symmetric: x = 0 gives -0.984
            // and x = 63 gives 0.984.
            const float dx = (float(x) + 0.5f) / float(n) * 2.f - 1.f, dy = (float(y) + 0.5f) / float(n) * 2.f - 1.f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = std::clamp(1.f - r, 0.f, 1.f);
            uint8_t* p = &dot[size_t((y * n + x) * 4)];
            p[0] = p[1] = p[2] = 255;
            // Smoothstep of the distance from the rim: a = 0.5 gives 0.5, stored as 128. The slope
            // is zero at the centre and the rim, so no edge shows, and the corners beyond radius 1
            // stay clear.
            p[3] = uint8_t(std::lround(255.f * a * a * (3.f - 2.f * a)));
        }
    softDot_ = makeTexture(n, n, dot.data(), true);
    // The limit may be queried only when an extension defines it; otherwise maxAniso_ stays 1 and
    // configure leaves anisotropy alone.
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") || epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso_);
}

GpuCache::~GpuCache() {
    for (auto& [id, m] : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vertices);
        glDeleteBuffers(1, &m.indices);
    }
    for (auto& [id, t] : textures_) glDeleteTextures(1, &t.id);
    for (auto& [id, t] : sprites_) glDeleteTextures(1, &t.id);
    glDeleteTextures(1, &white_);
    glDeleteTextures(1, &softDot_);
}

// The returned reference survives later insertions, since unordered_map does not move its
// elements, but not the entry's removal in endFrame.
const GpuMesh& GpuCache::mesh(const Mesh& m) {
    GpuMesh& g = meshes_[m.id()];
    g.lastFrame = frame_;
    // A non-zero vertex array marks the mesh as already uploaded.
    if (g.vao) return g;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vertices);
    glGenBuffers(1, &g.indices);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vertices);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(Vertex)), m.vertices.data(), GL_STATIC_DRAW);
    // The vertex array records this binding, so it must be made while the array is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint32_t)), m.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
    // Attributes 3 to 7 advance once per instance instead of once per vertex.
    for (GLuint a = 3; a <= 7; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    // Unbound so that a later index buffer binding cannot change this mesh's array.
    glBindVertexArray(0);
    g.indexCount = GLsizei(m.indices.size());
    return g;
}

// Needs id, levels, mipmaps and anisoLevel to be set already, and leaves the texture bound.
// Textures without mipmaps have no smaller level to start from and are left as they are.
void GpuCache::configure(GpuTexture& g) const {
    glBindTexture(GL_TEXTURE_2D, g.id);
    if (g.mipmaps) {
        // The limit skips the largest levels: 2 makes a 256 px texture start at 64 px. It is
        // capped at the last level, so a 2 px texture, with two levels, stops at level 1.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, std::min(textureLimit_, g.levels - 1));
        if (maxAniso_ > 1.f) {
            // Disable gives 1, ForceEnable raises the texture's own level to at least 8, and
            // otherwise that level is used; the clamp then keeps it within what the driver
            // supports.
            const int level = filtering_ == AnisotropicFiltering::Disable     ? 1
                              : filtering_ == AnisotropicFiltering::ForceEnable ? std::max(g.anisoLevel, 8)
                                                                                : g.anisoLevel;
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::clamp(float(level), 1.f, maxAniso_));
        }
    }
}

// Reuses the GL name if there is one, so a changed picture replaces the old storage under the same
// id.
GLuint GpuCache::upload(GpuTexture& g, int w, int h, const uint8_t* rgba, bool mipmaps, bool repeat, bool smooth) {
    if (!g.id) glGenTextures(1, &g.id);
    glBindTexture(GL_TEXTURE_2D, g.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    g.width = w;
    g.height = h;
    g.mipmaps = mipmaps;
    g.levels = 1;
    if (mipmaps) {
        glGenerateMipmap(GL_TEXTURE_2D);
        // Counts the full chain down to 1 x 1 from the longer side: 256 x 64 gives 1 + 8 = 9
        // levels.
        g.levels = 1 + int(std::floor(std::log2(float(std::max(w, h)))));
    }
    const GLint mag = smooth ? GL_LINEAR : GL_NEAREST;
    // Point filtering uses GL_NEAREST even with mipmaps, so it samples the base level only.
    const GLint min = !smooth ? GL_NEAREST : mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    configure(g);
    return g.id;
}

GLuint GpuCache::texture(const Texture& t) {
    if (t.width() <= 0 || t.height() <= 0) return white_;
    GpuTexture& g = textures_[t.id()];
    g.lastFrame = frame_;
    // The id test matters for a new entry, whose default version 0 could otherwise match a texture
    // still at version 0.
    if (g.id && g.version == t.version() && g.anisoLevel == t.anisoLevel) return g.id;
    g.version = t.version();
    g.anisoLevel = t.anisoLevel;
    return upload(g, t.width(), t.height(), t.pixels().data(), t.mipmaps, t.wrap == TextureWrap::Repeat,
                  t.filter != TextureFilter::Point);
}

// An address can be reused after a sprite is destroyed. An expired owner reveals that, and the new
// sprite's pixels are then uploaded into the old GL texture.
GLuint GpuCache::sprite(const std::shared_ptr<const Sprite>& s) {
    if (!s) return white_;
    GpuTexture& g = sprites_[s.get()];
    g.lastFrame = frame_;
    if (g.id && !g.owner.expired()) return g.id;
    const std::vector<uint8_t>& px = s->pixels();
    if (px.empty() || s->width() <= 0 || s->height() <= 0) return white_;
    g.owner = s;
    return upload(g, s->width(), s->height(), px.data(), false, false, true);
}

void GpuCache::applyQuality(int textureLimit, AnisotropicFiltering filtering) {
    if (textureLimit == textureLimit_ && filtering == filtering_) return;
    textureLimit_ = textureLimit;
    filtering_ = filtering;
    // Sprites are left out because they are uploaded without mipmaps, which configure does not
    // adjust.
    for (auto& [id, g] : textures_) configure(g);
}

// Sweeps only on every 120th frame, so an entry can outlive its limit a little: one last used in
// frame 100 is kept at frame 600 and freed at 720, when its age is 620.
void GpuCache::endFrame() {
    ++frame_;
    if (frame_ % 120 != 0) return;
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (frame_ - it->second.lastFrame > kKeepFrames) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vertices);
            glDeleteBuffers(1, &it->second.indices);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    auto sweep = [this](auto& map) {
        for (auto it = map.begin(); it != map.end();) {
            if (frame_ - it->second.lastFrame > kKeepFrames) {
                glDeleteTextures(1, &it->second.id);
                it = map.erase(it);
            } else {
                ++it;
            }
        }
    };
    sweep(textures_);
    sweep(sprites_);
}

}  // namespace engine

