#pragma once
// An RGBA image for materials and particles, loaded from content/textures/<name>.png (stb_image)
// or made in code. Plain CPU data in headless runs; the renderer uploads it on first draw and
// again whenever `version()` changes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Assets.h"

namespace engine {

enum class TextureWrap { Repeat, Clamp };
enum class TextureFilter { Point, Bilinear, Trilinear };

class Texture : public Asset {
public:
    TextureWrap   wrap = TextureWrap::Repeat;
    TextureFilter filter = TextureFilter::Trilinear;
    int           anisoLevel = 1;  ///< [Limit: 1 … 16] this texture's own anisotropy (1: off)
    bool          mipmaps = true;  ///< mipmapped textures follow the quality's texture limit

    int width() const { return width_; }    ///< [Unit: px]
    int height() const { return height_; }  ///< [Unit: px]
    /// Rows from the top, 4 bytes (R, G, B, A) per pixel.
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    void setPixels(int width, int height, std::vector<uint8_t> rgba);
    uint64_t version() const { return version_; }
    uint64_t id() const { return id_; }

    /// Reads a PNG (or any format stb_image reads); null with `error` naming the file.
    static std::shared_ptr<Texture> fromFile(const std::filesystem::path& file, std::string& error);
    /// content/textures/<name>.png
    static std::shared_ptr<Texture> loadAsset(std::string_view name, std::string& error);

    Texture();

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    uint64_t version_ = 0;
    uint64_t id_;
};

}  // namespace engine
