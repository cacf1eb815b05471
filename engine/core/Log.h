#pragma once
// The engine log: information and error lines, kept in memory (tests read them) and echoed to
// stderr unless echo is switched off. A line longer than Log::kMaxLine bytes is cut there.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Error };

struct LogLine {
    LogLevel    level;  ///< information or error
    std::string text;   ///< the message, without a trailing newline
};

class Log {
public:
    static constexpr size_t kMaxLine = 4096;  ///< [Unit: bytes] longest line kept or echoed

    static void info(std::string_view text);
    static void error(std::string_view text);

    static const std::vector<LogLine>& lines();
    static void clear();
    /// True when some line of the given level contains `fragment`.
    static bool contains(std::string_view fragment, LogLevel level = LogLevel::Info);
    static int  count(std::string_view fragment, LogLevel level = LogLevel::Info);
    static int  errorCount();
    /// Echo to stderr (on by default).
    static void setEcho(bool on);
};

/// `value` in double quotes for a message, cut to its first `limit` bytes (on a UTF-8 character
/// boundary) with the full length noted, so a huge value never floods the log.
std::string quoted(std::string_view value, size_t limit = 80);

inline void logInfo(std::string_view text) { Log::info(text); }
inline void logError(std::string_view text) { Log::error(text); }

}  // namespace engine
