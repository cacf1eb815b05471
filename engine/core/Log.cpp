#include "engine/core/Log.h"

#include <cstdio>

namespace engine {
namespace {
std::vector<LogLine>& store() {
    static std::vector<LogLine> lines;
    return lines;
}
bool echo = true;

void add(LogLevel level, std::string_view text) {
    store().push_back({level, std::string(text)});
    if (echo) std::fprintf(stderr, "%s%.*s\n", level == LogLevel::Error ? "error: " : "",
                           int(text.size()), text.data());
}
}  // namespace

void Log::info(std::string_view text) { add(LogLevel::Info, text); }
void Log::error(std::string_view text) { add(LogLevel::Error, text); }
const std::vector<LogLine>& Log::lines() { return store(); }
void Log::clear() { store().clear(); }
void Log::setEcho(bool on) { echo = on; }

bool Log::contains(std::string_view fragment, LogLevel level) { return count(fragment, level) > 0; }

int Log::count(std::string_view fragment, LogLevel level) {
    int n = 0;
    for (const auto& line : store())
        if (line.level == level && line.text.find(fragment) != std::string::npos) ++n;
    return n;
}

int Log::errorCount() {
    int n = 0;
    for (const auto& line : store()) n += line.level == LogLevel::Error;
    return n;
}

}  // namespace engine
