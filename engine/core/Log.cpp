/*
 * Collects information and error messages in one in-memory list and echoes them to stderr. Both
 * entry points go through add, which shortens the text, stores it and then prints it; the queries
 * rescan that same list on each call.
 */
#include "engine/core/Log.h"

#include <cstdio>

namespace engine {
namespace {
std::vector<LogLine>& store() {
    // Built on the first call, so logging from another file's static initialiser finds a ready
    // list.
    static std::vector<LogLine> lines;
    return lines;
}
bool echo = true;

// The length of the longest prefix of `text` of at most `limit` bytes that ends between characters.
size_t cutPoint(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    // text[n] is the first byte dropped. With "abc…" (6 bytes) and limit 4 it lies inside the
    // ellipsis, so n steps back to 3.
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;  // a continuation byte
    return n;
}

void add(LogLevel level, std::string_view text) {
    std::string line(text.substr(0, cutPoint(text, Log::kMaxLine)));
    if (line.size() < text.size()) line += "… (" + std::to_string(text.size()) + " bytes in all)";
    // The echo prints this shortened copy; push_back copies the string rather than moving it, so
    // the view stays valid.
    text = line;
    store().push_back({level, line});
    if (echo) std::fprintf(stderr, "%s%.*s\n", level == LogLevel::Error ? "error: " : "",
                           int(text.size()), text.data());
}
}  // namespace

std::string quoted(std::string_view value, size_t limit) {
    const size_t n = cutPoint(value, limit);
    if (n == value.size()) return "\"" + std::string(value) + "\"";
    return "\"" + std::string(value.substr(0, n)) + "…\" (" + std::to_string(value.size()) + " bytes)";
}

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
