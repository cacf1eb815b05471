/*
 * Holds RGBA pixels in memory and loads them from PNG files or named content. Each constructed
 * texture takes a new id, starting at 1, and each setPixels call raises its version, so a change
 * of pixels can be told from a different texture.
 */
#include "engine/render/Texture.h"

#include "engine/render/AssetBytes.h"

namespace engine {
namespace {
uint64_t textureCounter = 0;
}

Texture::Texture() : id_(++textureCounter) {}

void Texture::setPixels(int width, int height, std::vector<uint8_t> rgba) {
    width_ = width;
    height_ = height;
    pixels_ = std::move(rgba);
    // Forces four bytes per pixel, so 2 by 2 holds 16: missing bytes become 255, extra ones are
    // cut, and negative sizes count as 0.
    pixels_.resize(size_t(std::max(0, width)) * size_t(std::max(0, height)) * 4, 255);
    ++version_;
}

std::shared_ptr<Texture> Texture::fromFile(const std::filesystem::path& file, std::string& error) {
    std::vector<uint8_t> bytes, rgba;
    if (!readFileBytes(file.string(), bytes)) {
        error = contentRelative(file) + ": no such image file";
        return nullptr;
    }
    int w = 0, h = 0;
    std::string why;
    if (!decodePng(bytes, w, h, rgba, why)) {
        error = contentRelative(file) + ": " + why;
        return nullptr;
    }
    auto t = std::make_shared<Texture>();
    t->setPixels(w, h, std::move(rgba));
    return t;
}

std::shared_ptr<Texture> Texture::loadAsset(std::string_view name, std::string& error) {
    // "grass" is looked up with ".png", while "grass.png" already has its extension.
    const bool            named = std::filesystem::path(std::string(name)).has_extension();
    std::filesystem::path file;
    if (!contentFile("textures", name, named ? "" : ".png", file, error)) return nullptr;
    return fromFile(file, error);
}

}  // namespace engine
