/*
 * Loads asset files and vets PNG and TrueType bytes before stb_image or the rasteriser reads them.
 * The checks work on the caller's buffer through raw pointers, reject the input at the first
 * problem, and leave a short reason in `why`. For a font the order matters: the table directory is
 * bounded first, then table sizes and counts, then the glyph offsets, and only then do checkCmap
 * and GlyphCheck follow offsets into those tables. decodePng runs checkPng first, so an image with
 * an oversized header is turned away before pixels are allocated for it.
 */
#include "engine/render/AssetBytes.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include <stb_image.h>

namespace engine {
namespace {
// Widening p[0] to uint32_t before the shift matters: as a promoted int, a byte of 0x80 or more
// would be shifted into the sign bit. The caller must have made sure that four bytes are there.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
int16_t  be16s(const uint8_t* p) { return int16_t(be16(p)); }

// Returns false so that a check can record its reason and leave in one statement.
bool fail(std::string& why, std::string text) {
    why = std::move(text);
    return false;
}

// A table of the font: its place in the bytes.
struct Table {
    size_t offset = 0, length = 0;
    // Tells a table listed in the directory from the empty entry that looking up a missing tag in
    // the map creates.
    bool   present = false;
};

// Walks one glyph's outline as the rasteriser does, checking each read against the glyph's bytes.
class GlyphCheck {
public:
    // Keeps pointers and a reference, not copies, so the glyf bytes and `loca` must outlive this
    // object. `loca` must already be in ascending order, lie within the table and hold one entry
    // more than there are glyphs.
    GlyphCheck(const uint8_t* glyf, size_t glyfLength, const std::vector<uint32_t>& loca)
        : glyf_(glyf), glyfLength_(glyfLength), loca_(loca) {}

    // Checks one glyph and, through composite(), the glyphs it is built from. `why` must be empty
    // on entry, since a text already there would be kept in place of the general message below.
    bool check(size_t glyph, int depth, std::string& why) {
        // Depth is 0 for a glyph checkTrueType asks for and grows by one per component, so this
        // bounds the recursion.
        if (depth > 8) return fail(why, "composite glyphs nest too deep or loop");
        if (auto it = checked_.find(glyph); it != checked_.end()) {
            if (!it->second) return fail(why, "composite glyph " + std::to_string(glyph) + " contains itself");
            return true;
        }
        checked_[glyph] = false;  // being checked: meeting it again means a loop
        const size_t start = loca_[glyph], end = loca_[glyph + 1];
        // Two equal offsets mean a glyph with nothing to draw, such as a space. There is no header
        // to read, so it passes here.
        if (start == end) return checked_[glyph] = true;  // no outline
        const uint8_t* g = glyf_ + start;
        const size_t   n = end - start;
        if (n < 10) return fail(why, "glyph " + std::to_string(glyph) + " is shorter than its header");
        // The box sizes the glyph's picture in the atlas: an inside-out one breaks the packing.
        if (be16s(g + 2) > be16s(g + 6) || be16s(g + 4) > be16s(g + 8))
            return fail(why, "glyph " + std::to_string(glyph) + " has an inside-out bounding box");
        const int contours = be16s(g);
        bool ok = contours >= 0 ? simple(g, n, size_t(contours), why) : composite(g, n, depth, why);
        // simple() and composite() return false without a text when they run out of bytes. A
        // reason that is already set, perhaps by a nested component, is more exact and stays.
        if (!ok && why.empty()) why = "glyph " + std::to_string(glyph) + " runs past its outline data";
        if (ok) checked_[glyph] = true;
        return ok;
    }

private:
    // Follows the layout of a plain outline: a 10-byte header, a 2-byte end index per contour, the
    // instruction length and bytes, the flags, then all x deltas and all y deltas.
    bool simple(const uint8_t* g, size_t n, size_t contours, std::string& why) {
        size_t at = 10 + 2 * contours;
        if (at + 2 > n) return false;
        // The last contour's end index is the index of the last point, so an end index of 11 means
        // 12 points.
        const size_t points = contours ? size_t(be16(g + at - 2)) + 1 : 0;
        const size_t instructions = be16(g + at);
        at += 2 + instructions;
        if (at > n) return false;
        std::vector<uint8_t> flags;
        flags.reserve(points);
        while (flags.size() < points) {
            if (at >= n) return false;
            const uint8_t f = g[at++];
            size_t repeat = 1;
            // Bit 8 says that the next byte counts extra copies of this flag: 0x09 followed by 3
            // stands for four points.
            if (f & 8) {
                if (at >= n) return false;
                repeat += g[at++];
            }
            // A repeat count may reach past the last point; the surplus is dropped so that there
            // is one flag per point.
            flags.insert(flags.end(), std::min(repeat, points - flags.size()), f);
        }
        // The points, from their deltas, must lie in the glyph's box: the rasteriser sizes its
        // picture by the box and writes every point into it.
        const int box[4] = {be16s(g + 2), be16s(g + 4), be16s(g + 6), be16s(g + 8)};  // x0, y0, x1, y1
        for (int axis = 0; axis < 2; ++axis) {
            // The two bits work together. With the short bit, the delta is one byte and the same
            // bit gives its sign: for x, flag 0x12 and byte 5 add 5, while flag 0x02 subtracts 5.
            // Without the short bit, the same bit means an unchanged coordinate with no bytes
            // stored, and its absence means a signed 16-bit delta.
            const uint8_t shortBit = axis ? 4 : 2, sameBit = axis ? 32 : 16;
            long value = 0;
            for (const uint8_t f : flags) {
                if (f & shortBit) {
                    if (at >= n) return false;
                    value += (f & sameBit) ? g[at] : -long(g[at]);
                    ++at;
                } else if (!(f & sameBit)) {
                    if (at + 2 > n) return false;
                    value += be16s(g + at);
                    at += 2;
                }
                if (value < box[axis] || value > box[axis + 2]) {
                    why = "a glyph has points outside its bounding box";
                    return false;
                }
            }
        }
        return true;
    }

    // Walks the component records, whose size depends on their flags. Flags 0x29, for example,
    // take 4 bytes for flags and glyph id, 4 for word-sized arguments and 2 for a single scale, 10
    // in all, and bit 0x20 announces another record.
    bool composite(const uint8_t* g, size_t n, int depth, std::string& why) {
        size_t at = 10;
        for (;;) {
            if (at + 4 > n) return false;
            const uint16_t flags = be16(g + at), component = be16(g + at + 2);
            at += 4 + ((flags & 1) ? 4 : 2);
            if (flags & 8) at += 2;
            else if (flags & 0x40) at += 4;
            else if (flags & 0x80) at += 8;
            if (at > n) return false;
            // The offsets hold one entry more than there are glyphs: with 100 glyphs and 101
            // entries, component 99 passes and 100 fails. check() reads entry component + 1, so
            // this must come first.
            if (size_t(component) + 1 >= loca_.size())
                return fail(why, "a composite glyph names glyph " + std::to_string(component) + ", past the last");
            if (!check(component, depth + 1, why)) return false;
            if (!(flags & 0x20)) return true;  // no more components
        }
    }

    const uint8_t*                glyf_;
    size_t                        glyfLength_;
    const std::vector<uint32_t>&  loca_;
    // No entry: not reached yet. False: still being checked, or failed. True: passed, so a
    // component shared by many glyphs is walked once.
    std::map<size_t, bool>        checked_;
};

// Bounds each subtable by the bytes left in the whole cmap table from its start, not by the length
// the subtable states for itself.
bool checkCmap(const uint8_t* cmap, size_t length, std::string& why) {
    if (length < 4) return fail(why, "the cmap table is too short");
    const size_t subtables = be16(cmap + 2);
    if (4 + 8 * subtables > length) return fail(why, "the cmap table lists more subtables than it holds");
    for (size_t i = 0; i < subtables; ++i) {
        const size_t offset = be32(cmap + 4 + 8 * i + 4);
        if (offset + 4 > length) return fail(why, "a cmap subtable lies outside the cmap table");
        const uint8_t* s = cmap + offset;
        const size_t   room = length - offset;
        const int      format = be16(s);
        size_t         need = 0;
        switch (format) {
            case 0: need = 6 + 256; break;
            case 4: {
                if (room < 14) return fail(why, "a cmap subtable is too short");
                const size_t segments = be16(s + 6) / 2;
                need = 16 + 8 * segments;
                // Tested here as well as after the switch, because the loop below already reads
                // the segment arrays.
                if (need > room) return fail(why, "a cmap subtable is too short");
                // Glyph ids read through idRangeOffset must lie in the subtable too.
                const uint8_t* rangeOffsets = s + 16 + 6 * segments;
                for (size_t k = 0; k < segments; ++k) {
                    const size_t ro = be16(rangeOffsets + 2 * k);
                    if (!ro) continue;
                    const size_t first = be16(s + 16 + 2 * segments + 2 * k), last = be16(s + 14 + 2 * k);
                    if (last < first) continue;
                    // An id offset counts from its own position in the array. With 2 segments, k =
                    // 0, an offset of 4 and characters 65 to 67, the ids start at 16 + 12 + 4 = 32
                    // and end at 38, so the subtable needs 38 bytes.
                    const size_t far = 16 + 6 * segments + 2 * k + ro + 2 * (last - first) + 2;
                    if (far > room) return fail(why, "a cmap subtable points past its end");
                }
                break;
            }
            // The count is read only if its bytes are there; otherwise `need` stays at the header
            // size, which exceeds `room` and fails below.
            case 6: need = room >= 10 ? 10 + 2 * size_t(be16(s + 8)) : 10; break;
            case 12:
            case 13: need = room >= 16 ? 16 + 12 * size_t(be32(s + 12)) : 16; break;
            default: need = 4; break;  // formats the rasteriser does not read
        }
        if (need > room) return fail(why, "a cmap subtable is too short");
    }
    return true;
}
}  // namespace

bool checkPng(const uint8_t* data, size_t size, int& width, int& height, std::string& why) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 8 || std::memcmp(data, signature, 8) != 0) return fail(why, "not a PNG file");
    bool header = false, image = false;
    for (size_t at = 8;;) {
        // `at` never passes `size`, since each accepted chunk fits in what is left, so this
        // subtraction cannot wrap. The 12 bytes are a chunk's length, type and checksum; the
        // checksum is not verified here.
        if (size - at < 12) return fail(why, "the file ends inside a chunk (truncated?)");
        const size_t length = be32(data + at);
        const uint8_t* type = data + at + 4;
        if (length > size - at - 12) return fail(why, "a chunk runs past the end of the file (truncated?)");
        const uint8_t* body = data + at + 8;
        if (!header) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return fail(why, "no image header");
            // Clamped before the conversion, so a huge unsigned size cannot turn into a negative
            // int and the message below shows a positive number.
            width  = int(std::min<uint32_t>(be32(body), 1u << 30));
            height = int(std::min<uint32_t>(be32(body + 4), 1u << 30));
            if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide)
                return fail(why, "an image of " + std::to_string(width) + " × " + std::to_string(height) +
                                     " pixels (at most " + std::to_string(kMaxImageSide) + " a side)");
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            image = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            if (!image) return fail(why, "no image data");
            return true;
        }
        at += 12 + length;
    }
}

bool decodePng(const std::vector<uint8_t>& bytes, int& width, int& height, std::vector<uint8_t>& rgba, std::string& why) {
    if (!checkPng(bytes.data(), bytes.size(), width, height, why)) return false;
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for RGBA whatever the file holds; `channels` only receives the file's own
    // count. A 2 × 3 image thus yields 24 bytes.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
    if (!pixels) return fail(why, std::string("cannot decode the image (") + (stbi_failure_reason() ? stbi_failure_reason() : "?") + ")");
    width = w;
    height = h;
    rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    stbi_image_free(pixels);
    return true;
}

bool checkTrueType(const uint8_t* data, size_t size, std::string& why) {
    if (size < 12) return fail(why, "not a TrueType font (too short)");
    const uint32_t version = be32(data);
    if (version != 0x00010000 && version != 0x74727565 /* "true" */)
        return fail(why, "not a TrueType font");
    const size_t tables = be16(data + 4);
    if (12 + 16 * tables > size) return fail(why, "the table directory runs past the end of the file");
    std::map<std::string, Table> found;
    for (size_t i = 0; i < tables; ++i) {
        const uint8_t* record = data + 12 + 16 * i;
        const size_t offset = be32(record + 8), length = be32(record + 12);
        const std::string tag(reinterpret_cast<const char*>(record), 4);
        // Compared by subtraction, after `offset` is known to fit, so that a large offset and
        // length cannot wrap round when added.
        if (offset > size || length > size - offset) return fail(why, "table '" + tag + "' lies outside the file");
        // The rasteriser takes the first table of a tag: so does the check.
        if (!found[tag].present) found[tag] = {offset, length, true};
    }
    for (const char* tag : {"cmap", "head", "hhea", "hmtx", "maxp", "loca", "glyf"})
        if (!found[tag].present) return fail(why, std::string("the font has no '") + tag + "' table");
    const Table head = found["head"], hhea = found["hhea"], hmtx = found["hmtx"], maxp = found["maxp"];
    const Table loca = found["loca"], glyf = found["glyf"], cmap = found["cmap"];
    if (head.length < 54) return fail(why, "the head table is too short");
    // Font units per em: the scale of every outline. Outside this range glyph pictures get huge.
    const int unitsPerEm = be16(data + head.offset + 18);
    if (unitsPerEm < 16 || unitsPerEm > 16384) return fail(why, "the head table's units per em lie outside 16 … 16384");
    if (hhea.length < 36) return fail(why, "the hhea table is too short");
    if (maxp.length < 6) return fail(why, "the maxp table is too short");
    const size_t glyphs = be16(data + maxp.offset + 4);
    const size_t longMetrics = be16(data + hhea.offset + 34);
    if (glyphs == 0) return fail(why, "the font has no glyphs");
    if (longMetrics == 0 || longMetrics > glyphs) return fail(why, "the hhea table counts its metrics wrongly");
    // The first `longMetrics` glyphs take 4 bytes each and the rest 2: 100 glyphs with 10 long
    // metrics need 40 + 180 = 220 bytes.
    if (hmtx.length < 4 * longMetrics + 2 * (glyphs - longMetrics)) return fail(why, "the hmtx table is too short");
    const int locaFormat = be16s(data + head.offset + 50);
    if (locaFormat != 0 && locaFormat != 1) return fail(why, "the head table names an unknown loca format");
    const size_t entry = locaFormat ? 4 : 2;
    // One entry more than there are glyphs, because a glyph ends where the next one starts.
    if (loca.length < entry * (glyphs + 1)) return fail(why, "the loca table is too short");
    std::vector<uint32_t> offsets(glyphs + 1);
    for (size_t g = 0; g <= glyphs; ++g) {
        const uint8_t* p = data + loca.offset + entry * g;
        // The short format stores half the offset, so a stored 50 means byte 100.
        offsets[g] = locaFormat ? be32(p) : uint32_t(be16(p)) * 2;
        if (offsets[g] > glyf.length) return fail(why, "glyph " + std::to_string(g) + " lies outside the glyf table");
        // Ascending offsets keep `end - start` in GlyphCheck::check from wrapping below zero.
        if (g && offsets[g] < offsets[g - 1]) return fail(why, "the loca table is out of order");
    }
    if (!checkCmap(data + cmap.offset, cmap.length, why)) return false;
    if (const Table kern = found["kern"]; kern.present) {
        if (kern.length >= 18) {
            const size_t pairs = be16(data + kern.offset + 10);
            if (18 + 6 * pairs > kern.length) return fail(why, "the kern table lists more pairs than it holds");
        }
    }
    // One checker serves all glyphs, so results for shared components carry over from glyph to
    // glyph.
    GlyphCheck outlines(data + glyf.offset, glyf.length, offsets);
    for (size_t g = 0; g < glyphs; ++g)
        if (!outlines.check(g, 0, why)) return false;
    return true;
}

// Replaces the contents of `out`. A file that cannot be opened leaves `out` as it was, and an
// empty file gives an empty `out`.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace engine
