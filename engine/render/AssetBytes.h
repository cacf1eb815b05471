#pragma once
// Checks of outside bytes before a decoder sees them: PNG images and TrueType fonts. The stb
// decoders trust sizes and offsets inside the file; these checks make sure every one of them
// lies within the bytes, so a damaged or hostile file is a clean error, never a crash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

constexpr int kMaxImageSide = 16384;  ///< [Limit: 1 … 16384] [Unit: px] widest or tallest image accepted

/// A well-formed PNG: signature, an IHDR of a sane size first, chunks within the bytes, image
/// data and an IEND. False with `why` otherwise. `width` and `height` get the header's size.
bool checkPng(const uint8_t* data, size_t size, int& width, int& height, std::string& why);
/// Checks, then decodes to RGBA; false with `why` for bytes that are not a readable PNG.
bool decodePng(const std::vector<uint8_t>& bytes, int& width, int& height, std::vector<uint8_t>& rgba, std::string& why);

/// A TrueType font the rasteriser can read safely: the table directory, the tables it reads
/// (head, hhea, hmtx, maxp, cmap, loca, glyf, and kern when present) within the bytes, every
/// glyph's outline within its table, and composite glyphs without loops. False with `why`.
bool checkTrueType(const uint8_t* data, size_t size, std::string& why);

/// The whole file; false when it cannot be read.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& out);

}  // namespace engine
