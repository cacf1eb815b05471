#pragma once
// GL copies of meshes and textures, made on first draw and dropped when unused for a while.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <epoxy/gl.h>

#include "engine/render/QualitySettings.h"

namespace engine {

class Mesh;
class Texture;
class Sprite;

struct GpuMesh {
    GLuint   vao = 0, vertices = 0, indices = 0;
    GLsizei  indexCount = 0;
    uint64_t lastFrame = 0;
};

struct GpuTexture {
    GLuint   id = 0;
    int      width = 0, height = 0, levels = 1;
    uint64_t version = 0;
    uint64_t lastFrame = 0;
    int      anisoLevel = 1;
    bool     mipmaps = false;
    std::weak_ptr<const void> owner;  ///< sprites: the sprite this copy belongs to
};

class GpuCache {
public:
    GpuCache();
    ~GpuCache();

    /// The mesh's vertex array, with its vertex attributes 0 … 2 set; instance attributes are
    /// pointed per draw.
    const GpuMesh& mesh(const Mesh& m);
    GLuint texture(const Texture& t);
    /// A UI sprite's pixels as a texture (keyed by the sprite; no mipmaps).
    GLuint sprite(const std::shared_ptr<const Sprite>& s);
    GLuint white() const { return white_; }
    GLuint softDot() const { return softDot_; }

    /// Applies the texture limit and anisotropy to every texture when they change.
    void applyQuality(int textureLimit, AnisotropicFiltering filtering);
    /// Frees what was not used for a few seconds of frames.
    void endFrame();

private:
    void configure(GpuTexture& g) const;
    GLuint upload(GpuTexture& g, int w, int h, const uint8_t* rgba, bool mipmaps, bool repeat, bool smooth);

    std::unordered_map<uint64_t, GpuMesh>    meshes_;
    std::unordered_map<uint64_t, GpuTexture> textures_;
    std::unordered_map<const void*, GpuTexture> sprites_;
    uint64_t frame_ = 0;
    GLuint white_ = 0, softDot_ = 0;
    int textureLimit_ = 0;
    AnisotropicFiltering filtering_ = AnisotropicFiltering::Enable;
    float maxAniso_ = 1.f;
};

}  // namespace engine
