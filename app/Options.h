#pragma once
// Command-line options of the game executable.

#include <optional>
#include <string>
#include <vector>

namespace app {

enum class RunMode { Auto, Windowed, Offscreen, Headless };

struct Options {
    RunMode                    mode = RunMode::Auto;
    std::optional<std::string> scene;        ///< first scene; default: build index 0
    std::optional<int>         frames;       ///< [Limit: >= 0] frames to run, then exit
    std::optional<float>       seconds;      ///< [Unit: s] [Limit: >= 0] unscaled run time, then exit
    std::optional<unsigned long long> seed;  ///< random seed (default 1)
    std::optional<std::string> prefs;        ///< preference store file
    std::optional<std::string> content;      ///< content folder (default: the one built in)
    std::optional<std::string> dumpState;    ///< JSON file written at the end of the run
    std::optional<std::string> input;        ///< input script played into the run
    std::optional<std::string> record;       ///< writes the run's recording (input, frame times, start) here
    std::optional<std::string> replay;       ///< plays a recording back instead of a live run
    std::optional<std::string> screenshot;   ///< PNG of the last frame (needs a window or offscreen)
    std::optional<std::string> portraits;    ///< folder: render every unit template, then exit
    std::optional<std::string> sandbox;      ///< sandbox set-up file: play its battle
    bool                       stats = false;  ///< print frame statistics at the end
    bool                       demo = false;   ///< play the current level as a scripted player
    std::optional<int>         demoBudget;     ///< the demo spends at most this many coins
    std::optional<unsigned>    demoRandom;     ///< the demo places at random, from this seed
    std::optional<int>         level;          ///< stores this level as the current one first
    std::optional<int>         threads;        ///< [Limit: >= 0] worker threads; 0 or none: one per core
    bool                       touch = false;  ///< play as on a touch screen (the mobile camera)
    std::optional<std::string> ads;            ///< advertising service (see usage); checked by the app
    int                        width = 1280;   ///< [Unit: px] window or picture size
    int                        height = 720;   ///< [Unit: px]
    bool                       help = false;
};

struct ParseResult {
    Options     options;
    std::string error;  ///< empty when the command line is good
};

/// Parses argv[1…]; an unknown option or a bad value gives an error naming it.
ParseResult parseOptions(const std::vector<std::string>& args);
std::string usage();

}  // namespace app
