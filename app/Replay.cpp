/*
 * Saves a run's input, frame times and starting state as JSON and reads them back to be played
 * again. ReplayRecorder collects while the run goes: frameInput counts frames, an event tap stamps
 * input events with their frame, and write puts out the whole. loadReplay checks the header of
 * such a file and unrolls its frame times, while ReplayPlayback turns real time, speed and pause
 * into the number of recorded frames to run now. contentHash and the prefs functions cover what a
 * run depends on besides input.
 */
#include "app/Replay.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/input/Input.h"
#include "engine/prefs/PrefStore.h"

namespace app {
namespace {

// Put into the file by write and compared for equality by loadReplay, so raising it makes older
// recordings unreadable; a change of layout calls for that.
constexpr int version = 1;

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Accepts just what hex writes, an even length and lower-case digits: "4a" gives 74 and "4A"
// fails. On failure out may hold the bytes decoded so far.
bool unhex(const std::string& text, std::string& out) {
    if (text.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int v = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const char c = text[k];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + d;
        }
        out += char(v);
    }
    return true;
}

}  // namespace

std::string contentHash(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    // Directory order is unspecified and the hash depends on order, so without the sort equal
    // folders could differ.
    std::sort(files.begin(), files.end());
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    auto mix = [&h](const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ uint64_t(uint8_t(p[i]))) * 1099511628211ull;
    };
    std::vector<char> buffer(1 << 16);
    for (const auto& f : files) {
        const std::string rel = std::filesystem::relative(f, dir, ec).generic_string();
        // The +1 mixes in the terminating zero, which keeps name and content apart: otherwise file
        // "a" holding "bc" would feed in the same bytes as file "ab" holding "c".
        mix(rel.data(), rel.size() + 1);
        std::ifstream in(f, std::ios::binary);
        while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) mix(buffer.data(), size_t(in.gcount()));
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

std::string prefsSnapshot() {
    engine::Json list = engine::Json::array();
    for (const engine::PrefEntry& e : engine::prefs().entries()) {
        engine::Json j;
        j["key"] = hex(e.key);
        switch (e.kind) {
            case engine::PrefEntry::Kind::Int: j["int"] = e.i; break;
            // The bit pattern brings back the very same float with no rounding through decimal
            // text: 1.0 is stored as 1065353216.
            case engine::PrefEntry::Kind::Float: j["floatBits"] = std::bit_cast<uint32_t>(e.f); break;
            case engine::PrefEntry::Kind::String: j["string"] = hex(e.s); break;
        }
        list.push_back(std::move(j));
    }
    return list.dump();
}

// Entries are applied as they are read, so an error at entry 3 leaves entries 0 to 2 in the store.
// Keys that are not in the list are left alone.
bool restorePrefs(const std::string& prefsJson, std::string& error) {
    const engine::Json list = engine::Json::parse(prefsJson, nullptr, false);
    if (!list.is_array()) return (error = "\"prefs\" must be a list", false);
    for (size_t i = 0; i < list.size(); ++i) {
        const engine::Json& j = list[i];
        const std::string where = "\"prefs\" entry " + std::to_string(i);
        std::string key, s;
        if (!j.is_object() || !j.contains("key") || !j["key"].is_string() || !unhex(j["key"].get<std::string>(), key))
            return (error = where + " has no key", false);
        if (j.contains("int") && j["int"].is_number_integer()) {
            engine::prefs().setInt(key, j["int"].get<int>());
        } else if (j.contains("floatBits") && j["floatBits"].is_number_unsigned()) {
            engine::prefs().setFloat(key, std::bit_cast<float>(j["floatBits"].get<uint32_t>()));
        } else if (j.contains("string") && j["string"].is_string() && unhex(j["string"].get<std::string>(), s)) {
            engine::prefs().setString(key, s);
        } else {
            return (error = where + " has no \"int\", \"floatBits\" or \"string\" value", false);
        }
    }
    return true;
}

// ---- recording --------------------------------------------------------------------------------

ReplayRecorder& ReplayRecorder::install(engine::Engine& engine, std::filesystem::path file, ReplayStart start) {
    ReplayRecorder& r = engine.module<ReplayRecorder>();
    r.file_ = std::move(file);
    r.start_ = std::move(start);
    // The tap refers to the recorder, which must outlive it. frameInput has to count a frame
    // before its events arrive: in the first frame frameCount_ is then 1 and the events are
    // stamped 0.
    engine.module<engine::Input>().setEventTap([&r](const engine::InputEvent& e) {
        r.events_.push_back(engine::InputScript::eventText(e, r.frameCount_ - 1));
    });
    return r;
}

void ReplayRecorder::frameInput() {
    const float dt = engine::Engine::get().time().unscaledFrameTime();
    // Equal times in a row share one entry: 0.016, 0.016, 0.02 become [0.016, 2], [0.02, 1]. The
    // comparison is exact, so times that differ slightly are not merged and none is altered.
    if (!frameTimes_.empty() && frameTimes_.back().first == dt) ++frameTimes_.back().second;
    else frameTimes_.push_back({dt, 1});
    ++frameCount_;
}

bool ReplayRecorder::write(std::string& error) const {
    engine::Json head;
    head["version"] = version;
    head["seed"] = start_.seed;
    head["contentHash"] = start_.contentHash;
    head["scene"] = start_.scene;
    head["size"] = engine::Json::array({start_.width, start_.height});
    head["prefs"] = engine::Json::parse(start_.prefsJson);
    engine::Json times = engine::Json::array();
    for (const auto& [dt, count] : frameTimes_) times.push_back(engine::Json::array({dt, count}));
    head["frameTimes"] = std::move(times);

    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out << "{\"replay\": " << head.dump() << ",\n \"events\": [";
    for (size_t i = 0; i < events_.size(); ++i) out << (i ? ",\n  " : "\n  ") << events_[i];
    out << "]}\n";
    // Closing flushes what is still buffered, so the test after it also catches a disk that fills
    // up at the end.
    out.close();
    if (!out) return (error = "cannot write the recording to \"" + file_.string() + "\"", false);
    return true;
}

// ---- playing back -----------------------------------------------------------------------------

std::optional<Replay> loadReplay(const std::filesystem::path& file, std::string& error) {
    const std::string name = file.string();
    std::ifstream in(file, std::ios::binary);
    if (!in) return (error = name + ": cannot read the recording", std::nullopt);
    std::ostringstream text;
    text << in.rdbuf();
    Replay r;
    r.file = name;
    // The whole text is kept beside the parsed header; the events in it are not examined here.
    r.text = text.str();
    const engine::Json doc = engine::Json::parse(r.text, nullptr, false);
    auto bad = [&](const std::string& what) { return (error = name + ": not a recording: " + what, std::nullopt); };
    if (doc.is_discarded()) return bad("the file is not JSON");
    if (!doc.is_object() || !doc.contains("replay") || !doc["replay"].is_object()) return bad("it has no \"replay\" object");
    const engine::Json& h = doc["replay"];
    if (!h.contains("version") || h["version"] != version) return bad("\"version\" must be " + std::to_string(version));
    if (!h.contains("seed") || !h["seed"].is_number_unsigned()) return bad("\"seed\" must be a whole number >= 0");
    r.start.seed = h["seed"].get<uint64_t>();
    if (!h.contains("contentHash") || !h["contentHash"].is_string()) return bad("\"contentHash\" must be a string");
    r.start.contentHash = h["contentHash"].get<std::string>();
    if (!h.contains("scene") || !h["scene"].is_string() || h["scene"].get<std::string>().empty())
        return bad("\"scene\" must name the first scene");
    r.start.scene = h["scene"].get<std::string>();
    const engine::Json* size = h.contains("size") ? &h["size"] : nullptr;
    if (!size || !size->is_array() || size->size() != 2 || !(*size)[0].is_number_integer() || !(*size)[1].is_number_integer() ||
        (*size)[0].get<int>() < 64 || (*size)[1].get<int>() < 64 || (*size)[0].get<int>() > 8192 || (*size)[1].get<int>() > 8192)
        return bad("\"size\" must be [width, height] in pixels, 64 to 8192");
    r.start.width = (*size)[0].get<int>();
    r.start.height = (*size)[1].get<int>();
    if (!h.contains("prefs") || !h["prefs"].is_array()) return bad("\"prefs\" must be a list");
    r.start.prefsJson = h["prefs"].dump();
    if (!h.contains("frameTimes") || !h["frameTimes"].is_array()) return bad("\"frameTimes\" must be a list of [time, count]");
    for (const engine::Json& run : h["frameTimes"]) {
        if (!run.is_array() || run.size() != 2 || !run[0].is_number() || !run[1].is_number_unsigned())
            return bad("\"frameTimes\" must be a list of [time, count]");
        const double dt = run[0].get<double>();
        const uint64_t count = run[1].get<uint64_t>();
        // count is limited on its own first, so the sum after it cannot wrap round.
        if (!(dt >= 0 && dt <= 1) || count > 100000000 || r.frameTimes.size() + count > 100000000)
            return bad("a frame time must be 0 to 1 s, and a recording at most 100,000,000 frames");
        // Undoes the run-length form: [0.016, 3] becomes three entries, one per frame.
        r.frameTimes.insert(r.frameTimes.end(), size_t(count), float(dt));
    }
    return r;
}

// Returns whether the key was one it handles. Speed halves or doubles within its limits, and r
// only raises a flag.
bool ReplayPlayback::key(const std::string& name) {
    if (name == "space") paused_ = !paused_;
    else if (name == "-") speed_ = std::max(minSpeed, speed_ / 2.f);
    else if (name == "=" || name == "+") speed_ = std::min(maxSpeed, speed_ * 2.f);
    else if (name == "r") restart_ = true;
    else return false;
    return true;
}

int ReplayPlayback::framesDue(float real, const std::vector<float>& frameTimes, size_t next) {
    // Pausing clears the debt, so the time spent paused is not made up afterwards; maxOwed limits
    // the same effect after a long stall. At speed 1, 0.05 s of real time over 0.02 s frames makes
    // two due and leaves about 0.01 s owed.
    owed_ = paused_ ? 0 : std::min(owed_ + double(real) * double(speed_), maxOwed);
    int due = 0;
    // next is a copy, so the caller has to move its own position on by the result. At most
    // maxBurst frames go in one call; what is left stays owed.
    while (next < frameTimes.size() && owed_ >= double(frameTimes[next]) && due < maxBurst) {
        owed_ -= double(frameTimes[next++]);
        ++due;
    }
    return due;
}

std::string ReplayPlayback::status() const {
    // The %g format drops needless zeros, giving text such as "playing, speed 0.5x".
    char line[48];
    std::snprintf(line, sizeof line, "%s, speed %gx", paused_ ? "paused" : "playing", double(speed_));
    return line;
}

}  // namespace app
