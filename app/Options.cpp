/*
 * Turns the command line into an Options value, or into an error message that names the culprit.
 * parseOptions goes through the arguments once: a table handles the options that take plain text,
 * an if-chain the flags and the numbers, which are checked against ranges. The first bad argument
 * ends the parse, and whatever was read before it stays in the result, so error has to be looked
 * at before options. Combinations that exclude each other are judged after the loop, whatever
 * their order on the line.
 */
#include "app/Options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/Log.h"

namespace app {
namespace {

// from_chars takes no leading space or plus sign, and the test on p rejects anything left over:
// "12" passes, "12x" and "" fail. A number too large for long long fails through ec.
bool parseInt(const std::string& s, long long& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// from_chars also reads "nan", for which both s < 0 and s > kMaxSeconds are false; isfinite keeps
// it out, and "inf" with it.
bool parseFloat(const std::string& s, float& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// At 1/60 s a frame this is 60,000,000 frames, inside both an int and the 100,000,000 that
// --frames allows.
constexpr float kMaxSeconds = 1e6f;

}  // namespace

// Written by hand and not built from the parser: an option added to parseOptions, or a changed
// default, has to be entered here as well.
std::string usage() {
    return "usage: skirmish [options]\n"
           "  --help             show this text\n"
           "  --headless         no window, no sound: a fixed frame time of 1/60 s\n"
           "  --windowed         a window on the display (the default when there is one)\n"
           "  --offscreen        draw without a display (software GL), at the fixed frame time\n"
           "  --scene NAME       start in this scene (default: the first of the build)\n"
           "  --frames N         run N frames, then exit\n"
           "  --seconds S        run S seconds, then exit\n"
           "  --seed N           seed of the random generator (default 1)\n"
           "  --prefs FILE       preference store file (default: in the user's data folder)\n"
           "  --content DIR      content folder (default: the game's own)\n"
           "  --input FILE       play the timed input events of a JSON script\n"
           "  --record FILE      write the run's recording: every input event with its frame, the frame\n"
           "                     times, the seed, the content's hash and the stored preferences\n"
           "  --replay FILE      play a recording back (in a window: space pauses, - and + slow down and\n"
           "                     speed up, r restarts)\n"
           "  --screenshot FILE  write the last frame as PNG (with --frames or --seconds)\n"
           "  --stats            print frame statistics at the end\n"
           "  --render-portraits DIR  render each unit template to DIR/<name>.png and exit\n"
           "  --demo             play the current level as a scripted player, printing its progress\n"
           "  --demo-budget N    the demo spends at most N coins (a careless player)\n"
           "  --demo-random N    the demo spends a random share of the coins on random troops (seed N)\n"
           "  --level N          make level N (0-based) the current one before starting\n"
           "  --threads N        worker threads for the units' work; 0 (the default): one per core.\n"
           "                     A battle comes out the same on any number\n"
           "  --touch            play as on a touch screen: camera joystick, pinch and swipe\n"
           "  --size WxH         window (or offscreen picture) size in pixels, default 1280x720\n"
           "  --dump-state FILE  write every object, the stored preferences and the log as JSON at the end\n"
           "  --ads MODE         advertising: test[:always|never|PERCENT] (the test ads on screen, the default\n"
           "                     with a window), ready, never, or results to give in turn such as\n"
           "                     finished,skipped,failed (answered at once; the default headless is ready)\n"
           "  --sandbox FILE     play the battle of a saved sandbox set-up, printing its progress\n";
}

ParseResult parseOptions(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    // Options that take a name: the option, where it goes, and what the name is.
    const struct { const char* option; std::optional<std::string>* value; const char* what; } named[] = {
        {"--scene", &o.scene, "a scene name"},           {"--prefs", &o.prefs, "a file name"},
        {"--content", &o.content, "a folder"},           {"--dump-state", &o.dumpState, "a file name"},
        {"--input", &o.input, "a file name"},            {"--screenshot", &o.screenshot, "a file name"},
        {"--render-portraits", &o.portraits, "a folder"},
        {"--ads", &o.ads, "an advertising mode"},
        {"--record", &o.record, "a file name"},          {"--replay", &o.replay, "a file name"},
        {"--sandbox", &o.sandbox, "a set-up file"},
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves i past it, so the loop does not read it as an option.
        // One that begins with "--" counts as missing: "--scene --stats" is an error, while
        // "--frames -5" gets through and is refused by the range check. The reference a still
        // names the option after the move.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
                r.error = "option " + a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        // A new text option needs only a field and a row in the table; its value is tested here
        // for being non-empty and for nothing else.
        const auto* n = std::find_if(std::begin(named), std::end(named), [&](const auto& e) { return a == e.option; });
        if (n != std::end(named)) {
            if (!value(v)) return r;
            if (v.empty()) { r.error = a + " needs " + n->what; return r; }
            *n->value = v;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--headless") {
            // The mode flags share one field, so of several on the line the last wins.
            o.mode = RunMode::Headless;
        } else if (a == "--windowed") {
            o.mode = RunMode::Windowed;
        } else if (a == "--offscreen") {
            o.mode = RunMode::Offscreen;
        } else if (a == "--stats") {
            o.stats = true;
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--touch") {
            o.touch = true;
        } else if (a == "--frames") {
            long long n;
            if (!value(v)) return r;
            // The range is checked on the long long before it is narrowed, so a huge count is
            // refused instead of changing value in the int.
            if (!parseInt(v, n) || n < 0 || n > 100000000) { r.error = "--frames: " + engine::quoted(v) + " is not a frame count"; return r; }
            o.frames = int(n);
        } else if (a == "--seconds") {
            float s;
            if (!value(v)) return r;
            if (!parseFloat(v, s) || s < 0.f) { r.error = "--seconds: " + engine::quoted(v) + " is not a number of seconds"; return r; }
            // As many as --frames can count at the headless frame time, and the frame count stays an int.
            if (s > kMaxSeconds) { r.error = "--seconds: " + engine::quoted(v) + " is more than 1000000 seconds"; return r; }
            o.seconds = s;
        } else if (a == "--demo-budget") {
            long long n;
            if (!value(v)) return r;
            if (!parseInt(v, n) || n < 0 || n > 1000000000) { r.error = "--demo-budget: " + engine::quoted(v) + " is not a number of coins"; return r; }
            o.demoBudget = int(n);
            o.demo = true;
        } else if (a == "--demo-random") {
            long long n;
            if (!value(v)) return r;
            // 4294967295 is the largest 32-bit unsigned value, so the conversion below keeps an
            // accepted seed as typed.
            if (!parseInt(v, n) || n < 0 || n > 4294967295LL) { r.error = "--demo-random: \"" + v + "\" is not a seed"; return r; }
            o.demoRandom = unsigned(n);
            o.demo = true;
        } else if (a == "--size") {
            if (!value(v)) return r;
            // "1280x720" splits at index 4 into "1280" and "720". The npos test comes first so
            // that the substr calls see a real position; "1280x720x2" fails since "720x2" is no
            // number. Each side must lie in 64 to 8192.
            const size_t x = v.find('x');
            long long w = 0, h = 0;
            if (x == std::string::npos || !parseInt(v.substr(0, x), w) || !parseInt(v.substr(x + 1), h) || w < 64 ||
                h < 64 || w > 8192 || h > 8192) {
                r.error = "--size: " + engine::quoted(v) + " is not a size like 1280x720";
                return r;
            }
            o.width = int(w);
            o.height = int(h);
        } else if (a == "--level") {
            long long n;
            if (!value(v)) return r;
            if (!parseInt(v, n) || n < 0 || n > 100000) { r.error = "--level: " + engine::quoted(v) + " is not a level index"; return r; }
            o.level = int(n);
        } else if (a == "--threads") {
            long long n;
            if (!value(v)) return r;
            if (!parseInt(v, n) || n < 0 || n > 1024) { r.error = "--threads: \"" + v + "\" is not a number of threads"; return r; }
            o.threads = int(n);
        } else if (a == "--seed") {
            long long n;
            if (!value(v)) return r;
            // Read as a signed number, so the largest seed is 9223372036854775807 although the
            // field is unsigned.
            if (!parseInt(v, n) || n < 0) { r.error = "--seed: " + engine::quoted(v) + " is not a seed"; return r; }
            o.seed = static_cast<unsigned long long>(n);
        } else {
            r.error = "unknown option " + engine::quoted(a);
            return r;
        }
    }
    // A recording brings its own seed, scene, frame times and input, so options that would set
    // them again are refused. The optionals are tested for presence, not value: even --seed 1, the
    // default, conflicts. One culprit is named, in the fixed order of the chain, and --demo-budget
    // shows up as --demo because it turns the demo on. The headless test below applies to an
    // explicit --headless only; Auto passes.
    if (o.replay && (o.input || o.demo || o.record || o.scene || o.seed || o.level || o.frames || o.seconds))
        r.error = "--replay plays a recording as it was made: drop " +
                  std::string(o.input ? "--input" : o.demo ? "--demo" : o.record ? "--record" : o.scene ? "--scene"
                              : o.seed ? "--seed" : o.level ? "--level" : o.frames ? "--frames" : "--seconds");
    else if (o.mode == RunMode::Headless && (o.screenshot || o.portraits))
        r.error = std::string(o.screenshot ? "--screenshot" : "--render-portraits") + " needs a picture: drop --headless";
    return r;
}

}  // namespace app
