#pragma once
// A picture for UI images: content/sprites/<name>.png. Loading reads only the PNG header (the
// size); the pixels are read on first use, so headless runs never decode images.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Assets.h"

namespace engine {

class Sprite final : public Asset {
public:
    int width() const { return width_; }    ///< [Unit: px]
    int height() const { return height_; }  ///< [Unit: px]
    const std::filesystem::path& file() const { return file_; }  ///< empty for sprites made in code
    /// RGBA, 8 bits per channel, rows from the top; empty when the file cannot be decoded
    /// (with an error line).
    const std::vector<uint8_t>& pixels() const;

    /// A sprite of pixels made in code (width × height × 4 bytes, rows from the top).
    static std::shared_ptr<Sprite> fromPixels(int width, int height, std::vector<uint8_t> rgba);
    static std::shared_ptr<Sprite> loadAsset(std::string_view name, std::string& error);

private:
    int width_ = 0, height_ = 0;
    std::filesystem::path file_;
    mutable std::vector<uint8_t> pixels_;
    mutable bool decoded_ = false;
};

}  // namespace engine
