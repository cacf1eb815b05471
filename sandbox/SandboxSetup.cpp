/*
 * Turns sandbox set-ups into JSON text and back, and moves that text to and from disk. On the way
 * in, the size of the file is checked before its text is parsed; each listed unit is then checked
 * field by field, and blocks are expanded into single units, so the result holds units alone. On
 * the way out, the units are written to a temporary file that then takes the place of the old one.
 * Failures come back as false or null with one message in the caller's error string, which has to
 * be empty when parsing begins.
 */
#include "sandbox/SandboxSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace game {

namespace fs = std::filesystem;
using nlohmann::json;

const char* sideName(Side side) { return side == Side::Blue ? "blue" : "red"; }

size_t SandboxSetup::count(Side side) const {
    return size_t(std::count_if(units.begin(), units.end(), [side](const SandboxUnit& u) { return u.side == side; }));
}

// Blue stands on +x and looks along −x at 270 degrees; red looks along +x at 90.
float facingYaw(Side side) { return side == Side::Blue ? 270.f : 90.f; }

std::vector<glm::vec2> fillRectangle(glm::vec2 a, glm::vec2 b, float spacing, size_t room) {
    std::vector<glm::vec2> points;
    // Written as a negated comparison so that a NaN spacing is refused along with zero and
    // negative ones.
    if (!(spacing > 0.f) || room == 0) return points;
    const glm::vec2 size = glm::abs(b - a);
    if (!std::isfinite(size.x) || !std::isfinite(size.y)) return points;
    // The step carries the direction of the drag: from (10, 0) to (4, 6) at spacing 2 it is (−2,
    // 2), so the block still grows from the first corner toward the second.
    const glm::vec2 step{b.x >= a.x ? spacing : -spacing, b.y >= a.y ? spacing : -spacing};
    // Columns and rows that fit between the corners, the first on the first corner.
    const auto along = [spacing](float length) { return size_t(std::min(length / spacing + 1e-3f, 1e6f)) + 1; };
    // A length of 6 at spacing 2 gives 4 points (0, 2, 4, 6), and 5.9 gives 3. The small addition
    // keeps a division that lands just under a whole number from losing its last point, and the
    // cap keeps the float within what the integer conversion can take.
    const size_t columns = along(size.x), rows = along(size.y);
    for (size_t r = 0; r < rows && points.size() < room; ++r)
        for (size_t c = 0; c < columns && points.size() < room; ++c)
            points.push_back(a + glm::vec2(float(c) * step.x, float(r) * step.y));
    return points;
}

namespace {

// Quotes at most 80 characters of a value in a message.
std::string quote(std::string_view v) {
    std::string out = "\"";
    // Lengths are in bytes: the ellipsis takes three in UTF-8, so 77 kept bytes plus the ellipsis
    // again make 80.
    out.append(v.substr(0, v.size() <= 80 ? v.size() : 77));
    out.append(v.size() <= 80 ? "\"" : "…\"");
    return out;
}

// Checks single fields on behalf of parseSetup. Each check returns false after storing a message
// with the file and JSON path. The output may already have been written when a check fails, so the
// caller must drop it then.
struct Reader {
    const std::string& file;
    std::string& error;
    bool fail(const std::string& path, const std::string& message) {
        error = file + ": " + path + ": " + message;
        return false;
    }
    bool point(const json& j, const std::string& path, glm::vec2& out) {
        if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
            return fail(path, "expected [x, z] in metres");
        out = {j[0].get<float>(), j[1].get<float>()};
        // A JSON number can be too large for a float, so finiteness is checked as well as the
        // range. The limit itself, 1000 m, is still accepted.
        if (!std::isfinite(out.x) || !std::isfinite(out.y) || std::abs(out.x) > setupHalfExtent ||
            std::abs(out.y) > setupHalfExtent)
            return fail(path, "a position must lie within " + std::to_string(int(setupHalfExtent)) + " m of the centre");
        return true;
    }
    bool side(const json& j, const std::string& path, Side& out) {
        if (j.is_string() && j.get<std::string>() == "blue") out = Side::Blue;
        else if (j.is_string() && j.get<std::string>() == "red") out = Side::Red;
        else return fail(path, "expected \"blue\" or \"red\"");
        return true;
    }
    bool troop(const json& j, const std::string& path, const std::vector<std::string>& known, std::string& out) {
        if (!j.is_string()) return fail(path, "expected a troop name");
        out = j.get<std::string>();
        // An empty list of known kinds lets any name through, which leaves the check to whoever
        // applies the set-up.
        if (!known.empty() && std::find(known.begin(), known.end(), out) == known.end())
            return fail(path, "no troop kind is called " + quote(out));
        return true;
    }
};

}  // namespace

std::optional<SandboxSetup> parseSetup(std::string_view text, const std::string& file,
                                       const std::vector<std::string>& knownTroops, std::string& error) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {
        error = file + ": not valid JSON: " + std::string(e.what()).substr(0, 200);
        return std::nullopt;
    }
    Reader r{file, error};
    SandboxSetup setup;
    // The comma expression first lets fail() fill in the error, then returns null; the same form
    // is used for the other refusals below.
    if (!root.is_object()) return r.fail("", "expected an object with \"units\""), std::nullopt;
    // Unknown top-level keys are refused, so a misspelt "unit" gives a message instead of an empty
    // army.
    for (const auto& [key, value] : root.items())
        if (key != "name" && key != "units" && key != "blocks" && key != "version")
            return r.fail(key, "unknown key"), std::nullopt;
    if (root.contains("name")) {
        if (!root["name"].is_string()) return r.fail("name", "expected a string"), std::nullopt;
        setup.name = root["name"].get<std::string>().substr(0, 80);
    }
    size_t perSide[2] = {0, 0};
    const auto room = [&](Side s, const std::string& path) {
        // Counts the unit before comparing, so the 5000th passes and the 5001st fails. Units and
        // blocks share these counters, which makes the cap hold for their sum.
        if (++perSide[int(s)] <= maxUnitsPerSide) return true;
        return r.fail(path, std::string("more than ") + std::to_string(maxUnitsPerSide) + " units on the " + sideName(s) + " side");
    };
    if (root.contains("units")) {
        const json& units = root["units"];
        if (!units.is_array()) return r.fail("units", "expected a list"), std::nullopt;
        for (size_t i = 0; i < units.size(); ++i) {
            const std::string path = "units[" + std::to_string(i) + "]";
            const json& u = units[i];
            if (!u.is_object()) return r.fail(path, "expected an object"), std::nullopt;
            SandboxUnit unit;
            if (!u.contains("side") || !r.side(u["side"], path + ".side", unit.side)) {
                // The reader has already stored a message if the value was wrong, so an empty
                // error here means that the key is absent. This is why the error must arrive
                // empty.
                if (error.empty()) r.fail(path + ".side", "missing");
                return std::nullopt;
            }
            if (!u.contains("troop") || !r.troop(u["troop"], path + ".troop", knownTroops, unit.troop)) {
                if (error.empty()) r.fail(path + ".troop", "missing");
                return std::nullopt;
            }
            if (!u.contains("position") || !r.point(u["position"], path + ".position", unit.position)) {
                if (error.empty()) r.fail(path + ".position", "missing");
                return std::nullopt;
            }
            // The yaw is optional: without it the unit faces the other side, which needs the side
            // to have been read first.
            unit.yaw = facingYaw(unit.side);
            if (u.contains("yaw")) {
                if (!u["yaw"].is_number() || !std::isfinite(u["yaw"].get<float>()))
                    return r.fail(path + ".yaw", "expected degrees"), std::nullopt;
                unit.yaw = u["yaw"].get<float>();
            }
            if (!room(unit.side, path)) return std::nullopt;
            setup.units.push_back(std::move(unit));
        }
    }
    if (root.contains("blocks")) {
        const json& blocks = root["blocks"];
        if (!blocks.is_array()) return r.fail("blocks", "expected a list"), std::nullopt;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const std::string path = "blocks[" + std::to_string(i) + "]";
            const json& b = blocks[i];
            if (!b.is_object()) return r.fail(path, "expected an object"), std::nullopt;
            Side side{};
            std::string troop;
            glm::vec2 from{0.f}, to{0.f};
            float spacing = 2.f;
            if (!b.contains("side") || !r.side(b["side"], path + ".side", side) || !b.contains("troop") ||
                !r.troop(b["troop"], path + ".troop", knownTroops, troop) || !b.contains("from") ||
                !r.point(b["from"], path + ".from", from) || !b.contains("to") || !r.point(b["to"], path + ".to", to)) {
                // Reached with an empty error only when one of the four keys is absent; a wrong
                // value has already been reported under its own path.
                if (error.empty()) r.fail(path, "a block needs side, troop, from and to");
                return std::nullopt;
            }
            if (b.contains("spacing")) {
                if (!b["spacing"].is_number() || !(b["spacing"].get<float>() >= 0.5f && b["spacing"].get<float>() <= 50.f))
                    return r.fail(path + ".spacing", "expected 0.5 to 50 metres"), std::nullopt;
                spacing = b["spacing"].get<float>();
            }
            // One point more than still fits is asked for, so that an oversized block is refused
            // instead of being cut short. With 4990 units placed, 10 are left, up to 11 points
            // come back, and the eleventh makes room() fail. The limit also bounds the work for a
            // huge rectangle with a small spacing.
            const size_t left = maxUnitsPerSide - std::min(maxUnitsPerSide, perSide[int(side)]);
            const std::vector<glm::vec2> points = fillRectangle(from, to, spacing, left + 1);
            for (const glm::vec2& p : points) {
                if (!room(side, path)) return std::nullopt;
                setup.units.push_back({side, troop, p, facingYaw(side)});
            }
        }
    }
    return setup;
}

std::string writeSetup(const SandboxSetup& setup) {
    json units = json::array();
    for (const SandboxUnit& u : setup.units) {
        // Centimetres and tenths of a degree: exact enough, and the file stays small.
        const auto round = [](float v, float unit) { return std::round(v / unit) * unit; };
        // The JSON library turns a list of pairs that start with a string into an object, and the
        // two plain numbers of the position into an array. Because of the rounding, a unit at x =
        // 12.3456 reads back at about 12.35.
        units.push_back({{"side", sideName(u.side)},
                         {"troop", u.troop},
                         {"position", {round(u.position.x, 0.01f), round(u.position.y, 0.01f)}},
                         {"yaw", round(u.yaw, 0.1f)}});
    }
    json root = {{"version", 1}, {"name", setup.name}, {"units", std::move(units)}};
    return root.dump(1);
}

bool validSetupName(std::string_view name) {
    if (name.empty() || name.size() > 40 || name.front() == ' ') return false;
    // Plain ASCII ranges keep the answer independent of the locale. Dots and slashes are not among
    // them, so a name can form neither ".." nor a path.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_';
    });
}

fs::path setupFolder() {
    fs::path base;
    // An empty or relative XDG_DATA_HOME counts as unset. With HOME as /home/user the result is
    // /home/user/.local/share/skirmish/sandbox. The folder is not created here; writeSetupFile
    // does that when saving.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".local" / "share";
    else base = fs::temp_directory_path();
    return base / "skirmish" / "sandbox";
}

bool readSetupFile(const fs::path& file, const std::vector<std::string>& knownTroops, SandboxSetup& setup,
                   std::string& error) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return error = file.string() + ": cannot read (" + ec.message() + ")", false;
    if (size > 16u * 1024u * 1024u) return error = file.string() + ": larger than 16 MB, not a set-up", false;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Catches a file that could not be opened. An empty file passes, since the failed copy marks
    // the text stream and not this one, and is then refused by the parser.
    if (!in && !in.eof()) return error = file.string() + ": cannot read", false;
    auto parsed = parseSetup(text.str(), file.string(), knownTroops, error);
    if (!parsed) return false;
    // Assigned only after a full parse, so the caller's set-up is unchanged on failure.
    setup = std::move(*parsed);
    return true;
}

bool writeSetupFile(const fs::path& file, const SandboxSetup& setup, std::string& error) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return error = file.parent_path().string() + ": cannot create (" + ec.message() + ")", false;
    // The temporary file sits beside the target because a rename cannot cross file systems.
    const fs::path temp = file.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << writeSetup(setup);
        // Flushing first brings out write errors, such as a full disk, that would otherwise stay
        // hidden in the buffer until the stream closes. The enclosing block closes the file before
        // the rename.
        out.flush();
        if (!out) return error = temp.string() + ": cannot write", false;
    }
    fs::rename(temp, file, ec);
    if (ec) {
        fs::remove(temp, ec);
        return error = file.string() + ": cannot write", false;
    }
    return true;
}

}  // namespace game
