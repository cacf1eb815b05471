#include "app/Options.h"

#include <charconv>
#include <cmath>

namespace app {
namespace {

bool parseInt(const std::string& s, long long& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

bool parseFloat(const std::string& s, float& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

}  // namespace

std::string usage() {
    return "usage: skirmish [options]\n"
           "  --help             show this text\n"
           "  --headless         no window, no sound: a fixed frame time of 1/60 s\n"
           "  --scene NAME       start in this scene (default: the first of the build)\n"
           "  --frames N         run N frames, then exit\n"
           "  --seconds S        run S seconds, then exit\n"
           "  --seed N           seed of the random generator (default 1)\n"
           "  --prefs FILE       preference store file (default: in the user's data folder)\n"
           "  --content DIR      content folder (default: the game's own)\n";
}

ParseResult parseOptions(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
                r.error = "option " + a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--headless") {
            o.mode = RunMode::Headless;
        } else if (a == "--scene") {
            if (!value(v)) return r;
            if (v.empty()) { r.error = "--scene needs a scene name"; return r; }
            o.scene = v;
        } else if (a == "--frames") {
            long long n;
            if (!value(v)) return r;
            if (!parseInt(v, n) || n < 0 || n > 100000000) { r.error = "--frames: \"" + v + "\" is not a frame count"; return r; }
            o.frames = int(n);
        } else if (a == "--seconds") {
            float s;
            if (!value(v)) return r;
            if (!parseFloat(v, s) || s < 0.f) { r.error = "--seconds: \"" + v + "\" is not a number of seconds"; return r; }
            o.seconds = s;
        } else if (a == "--seed") {
            long long n;
            if (!value(v)) return r;
            if (!parseInt(v, n) || n < 0) { r.error = "--seed: \"" + v + "\" is not a seed"; return r; }
            o.seed = static_cast<unsigned long long>(n);
        } else if (a == "--prefs") {
            if (!value(v)) return r;
            if (v.empty()) { r.error = "--prefs needs a file name"; return r; }
            o.prefs = v;
        } else if (a == "--content") {
            if (!value(v)) return r;
            if (v.empty()) { r.error = "--content needs a folder"; return r; }
            o.content = v;
        } else {
            r.error = "unknown option \"" + a + "\"";
            return r;
        }
    }
    return r;
}

}  // namespace app
