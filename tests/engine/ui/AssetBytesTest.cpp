// Damaged fonts and images are clean errors naming the file: the checks run before the decoders.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <random>

#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/render/AssetBytes.h"
#include "engine/render/gl/FontAtlas.h"
#include "engine/ui/Font.h"
#include "engine/ui/Sprite.h"

namespace engine {
namespace {
namespace fs = std::filesystem;

std::vector<uint8_t> contentBytes(const std::string& rel) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(readFileBytes(std::string(SKIRMISH_CONTENT_DIR) + "/" + rel, bytes)) << rel;
    return bytes;
}

// Damaged copies of a file: cut at many lengths, and with runs of bytes overwritten.
std::vector<std::vector<uint8_t>> damagedCopies(const std::vector<uint8_t>& good) {
    std::vector<std::vector<uint8_t>> copies;
    for (size_t cut : {size_t(0), size_t(4), size_t(11), size_t(12), size_t(40), size_t(200), size_t(1000)})
        copies.emplace_back(good.begin(), good.begin() + std::min(cut, good.size()));
    for (int part = 1; part < 16; ++part) copies.emplace_back(good.begin(), good.begin() + good.size() * part / 16);
    std::mt19937 random(11);
    for (int i = 0; i < 60; ++i) {
        auto copy = good;
        // Mostly the first kilobytes, where the headers, directories and offsets live.
        const size_t at = i % 2 ? random() % std::min<size_t>(copy.size(), 2048) : random() % copy.size();
        for (size_t k = at; k < std::min(copy.size(), at + 1 + random() % 8); ++k) copy[k] = uint8_t(random());
        copies.push_back(std::move(copy));
    }
    return copies;
}

struct ContentCopy {
    fs::path root = fs::temp_directory_path() / ("skirmish-assets-" + std::to_string(::getpid()));
    ContentCopy() {
        fs::create_directories(root / "fonts");
        fs::create_directories(root / "sprites");
        setContentDir(root);
    }
    ~ContentCopy() {
        setContentDir(SKIRMISH_CONTENT_DIR);
        Assets::clear();
        fs::remove_all(root);
    }
    void write(const std::string& rel, const std::vector<uint8_t>& bytes) {
        std::ofstream(root / rel, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

TEST(AssetBytes, DamagedFontsAreRefusedOrReadSafely) {
    Log::setEcho(false);
    const auto good = contentBytes("fonts/DejaVuSans.ttf");
    std::string why;
    ASSERT_TRUE(checkTrueType(good.data(), good.size(), why)) << why;
    ContentCopy content;
    int refused = 0;
    for (const auto& bytes : damagedCopies(good)) {
        Assets::clear();
        content.write("fonts/Bad.ttf", bytes);
        std::string error;
        auto font = Assets::get<Font>("Bad", error);
        if (!font) {
            ++refused;
            EXPECT_EQ(error.rfind("fonts/Bad.ttf: ", 0), 0u) << error;
            continue;
        }
        // Accepted: measuring and rasterising its glyphs stays within the bytes.
        font->measure("Level 3 PASSED — ÀÉ€", 24.f);
        std::string bakeError;
        FontAtlas::bake(std::make_shared<const std::vector<uint8_t>>(font->data()), 24.f, bakeError);
    }
    EXPECT_GE(refused, 22) << "every truncated copy is refused";

    // Found by fuzzing: a second table of a tag ahead of the real one (the rasteriser reads the
    // first), and glyph points pushed outside their box (the rasteriser writes past its picture).
    auto twoLoca = good;
    size_t tables = size_t(good[4]) << 8 | good[5], cvt = 0;
    for (size_t i = 0; i < tables; ++i)
        if (std::memcmp(&good[12 + 16 * i], "cvt ", 4) == 0) cvt = 12 + 16 * i;
    ASSERT_NE(cvt, 0u);
    std::memcpy(&twoLoca[cvt], "loca", 4);
    EXPECT_FALSE(checkTrueType(twoLoca.data(), twoLoca.size(), why));
}

TEST(AssetBytes, DamagedImagesAreRefusedNamingTheFile) {
    Log::setEcho(false);
    const auto good = contentBytes("sprites/portraits/Knight Sword.png");
    int w = 0, h = 0;
    std::string why;
    ASSERT_TRUE(checkPng(good.data(), good.size(), w, h, why)) << why;
    ContentCopy content;
    for (const auto& bytes : damagedCopies(good)) {
        Assets::clear();
        content.write("sprites/Bad.png", bytes);
        std::string error;
        auto sprite = Assets::get<Sprite>("Bad", error);
        if (!sprite) {
            EXPECT_EQ(error.rfind("sprites/Bad.png: ", 0), 0u) << error;
            continue;
        }
        const auto& pixels = sprite->pixels();  // decoded, or empty with an error line
        EXPECT_TRUE(pixels.empty() || pixels.size() == size_t(sprite->width()) * size_t(sprite->height()) * 4);
    }
    auto huge = good;
    huge[16] = huge[20] = 0x7f;  // IHDR width and height's high bytes: 2 billion pixels a side
    EXPECT_FALSE(checkPng(huge.data(), huge.size(), w, h, why));
    EXPECT_NE(why.find("at most 16384 a side"), std::string::npos) << why;
}

}  // namespace
}  // namespace engine
