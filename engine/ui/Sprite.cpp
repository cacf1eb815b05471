#include "engine/ui/Sprite.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include <stb_image.h>

#include "engine/core/Log.h"

namespace engine {

std::shared_ptr<Sprite> Sprite::loadAsset(std::string_view name, std::string& error) {
    std::filesystem::path file;
    if (!contentFile("sprites", name, ".png", file, error)) return nullptr;
    const std::string label = "sprites/" + std::string(name) + ".png";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = label + ": no such sprite";
        return nullptr;
    }
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char head[8] = {};
    in.read(reinterpret_cast<char*>(head), 8);
    if (in.gcount() != 8 || std::memcmp(head, signature, 8) != 0) {
        error = label + ": not a PNG file";
        return nullptr;
    }
    int w = 0, h = 0, channels = 0;
    if (!stbi_info(file.string().c_str(), &w, &h, &channels) || w <= 0 || h <= 0) {
        const char* why = stbi_failure_reason();
        error = label + ": unreadable PNG header" + (why ? std::string(" (") + why + ")" : std::string());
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
    if (rgba.size() != size_t(s->width_) * size_t(s->height_) * 4) {
        logError("sprite made in code: " + std::to_string(rgba.size()) + " bytes do not make " +
                 std::to_string(width) + " × " + std::to_string(height) + " RGBA pixels");
        rgba.clear();
    }
    s->pixels_ = std::move(rgba);
    s->decoded_ = true;
    return s;
}

const std::vector<uint8_t>& Sprite::pixels() const {
    if (decoded_) return pixels_;
    decoded_ = true;
    int w = 0, h = 0, channels = 0;
    unsigned char* data = stbi_load(file_.string().c_str(), &w, &h, &channels, 4);
    if (!data) {
        logError(contentRelative(file_) + ": cannot decode the PNG (" + (stbi_failure_reason() ? stbi_failure_reason() : "?") + ")");
        return pixels_;
    }
    pixels_.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return pixels_;
}

}  // namespace engine
