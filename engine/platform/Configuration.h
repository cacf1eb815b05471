#pragma once
// The app's configuration: an optional JSON object in "config.json" beside the preference
// store. Absent, it is empty and every reader gets its default. It may hold values that must
// stay private (keys of outside services), so nothing here ever logs or returns a value in a
// message: errors name the file, the position and the key only.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/core/Fields.h"

namespace engine {

class Configuration {
public:
    Configuration() = default;
    /// From a JSON text (tests); `source` names it in messages.
    static Configuration fromText(std::string_view text, std::string source = "configuration");
    /// From a file; an absent file is an empty configuration; an unreadable or malformed one
    /// gives an error line (file and byte position, never its text) and an empty one.
    static Configuration load(const std::filesystem::path& file);
    /// The file beside a preference store file; empty for a store in memory.
    static std::filesystem::path besidePreferences(const std::string& prefsPath);

    /// The configuration of the run (empty until the app installs one).
    static const Configuration& current();
    static void install(Configuration configuration);

    /// The value at a dotted key ("constants.apiKey"), or null.
    const Json* find(std::string_view key) const;
    /// A string value; `def` when absent; an error line naming the key when it holds another kind.
    std::string getString(std::string_view key, std::string_view def = {}) const;
    bool        getBool(std::string_view key, bool def = false) const;
    /// Reports each key of the object at `key` (empty: the top level) that is not in `known`,
    /// with an error line naming it; true when there is none.
    bool checkKeys(std::string_view key, std::initializer_list<std::string_view> known) const;
    /// Reports a refused value: an error line with the source and key, never the value.
    void refuse(std::string_view key, std::string_view why) const;
    const std::string& source() const { return source_; }

private:
    Json        root_ = Json::object();
    std::string source_ = "configuration";
};

}  // namespace engine
