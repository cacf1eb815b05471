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
