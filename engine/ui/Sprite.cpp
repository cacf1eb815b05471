/*
 * Creates sprites from PNG files or from pixels in memory. loadAsset stores just the size and
 * path, and pixels() decodes on first request, with decoded_ marking that the attempt was made,
 * whether or not it succeeded.
 */
#include "engine/ui/Sprite.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "engine/render/AssetBytes.h"

#include "engine/core/Log.h"

namespace engine {

std::shared_ptr<Sprite> Sprite::loadAsset(std::string_view name, std::string& error) {
    std::filesystem::path file;
    if (!contentFile("sprites", name, ".png", file, error)) return nullptr;
    const std::string label = "sprites/" + std::string(name) + ".png";
    std::vector<uint8_t> bytes;
    if (!readFileBytes(file.string(), bytes)) {
        error = label + ": no such sprite";
        return nullptr;
    }
    int w = 0, h = 0;
    std::string why;
    if (!checkPng(bytes.data(), bytes.size(), w, h, why)) {
        error = label + ": " + why;
        return nullptr;
    }
    auto s = std::make_shared<Sprite>();
    s->width_ = w;
    s->height_ = h;
    s->file_ = file;
    return s;
}

std::shared_ptr<Sprite> Sprite::fromPixels(int width, int height, std::vector<uint8_t> rgba) {
    auto s = std::make_shared<Sprite>();
    s->width_ = std::max(width, 0);
    s->height_ = std::max(height, 0);
    // Widened to size_t before multiplying so that large sizes do not overflow int. On a mismatch
    // the sprite is still returned with its size, but without pixels.
    if (rgba.size() != size_t(s->width_) * size_t(s->height_) * 4) {
        logError("sprite made in code: " + std::to_string(rgba.size()) + " bytes do not make " +
                 std::to_string(width) + " × " + std::to_string(height) + " RGBA pixels");
        rgba.clear();
    }
    s->pixels_ = std::move(rgba);
    // Keeps pixels() from trying to read a file, as this sprite has no path.
    s->decoded_ = true;
    return s;
}

const std::vector<uint8_t>& Sprite::pixels() const {
    if (decoded_) return pixels_;
    // Set before reading, so a broken file is tried and logged once rather than at each call.
    decoded_ = true;
    int w = 0, h = 0;
    std::vector<uint8_t> bytes;
    // This default stands when reading fails, since decodePng is then skipped.
    std::string why = "cannot read the file";
    if (!readFileBytes(file_.string(), bytes) || !decodePng(bytes, w, h, pixels_, why)) {
        logError(contentRelative(file_) + ": " + why);
        pixels_.clear();
    }
    return pixels_;
}

}  // namespace engine
