#include "engine/render/Texture.h"

#include <stb_image.h>

namespace engine {
namespace {
uint64_t textureCounter = 0;
}

Texture::Texture() : id_(++textureCounter) {}

void Texture::setPixels(int width, int height, std::vector<uint8_t> rgba) {
    width_ = width;
    height_ = height;
    pixels_ = std::move(rgba);
    pixels_.resize(size_t(std::max(0, width)) * size_t(std::max(0, height)) * 4, 255);
    ++version_;
}

std::shared_ptr<Texture> Texture::fromFile(const std::filesystem::path& file, std::string& error) {
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(file.string().c_str(), &w, &h, &n, 4);
    if (!data) {
        const bool exists = std::filesystem::exists(file);
        error = contentRelative(file) + (exists ? ": cannot read the image (" + std::string(stbi_failure_reason()) + ")"
                                                : ": no such image file");
        return nullptr;
    }
    auto t = std::make_shared<Texture>();
    t->setPixels(w, h, std::vector<uint8_t>(data, data + size_t(w) * size_t(h) * 4));
    stbi_image_free(data);
    return t;
}

std::shared_ptr<Texture> Texture::loadAsset(std::string_view name, std::string& error) {
    const bool            named = std::filesystem::path(std::string(name)).has_extension();
    std::filesystem::path file;
    if (!contentFile("textures", name, named ? "" : ".png", file, error)) return nullptr;
    return fromFile(file, error);
}

}  // namespace engine
