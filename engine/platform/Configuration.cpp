/*
 * Loads an optional JSON object and answers lookups by dotted key. load reads the file and passes
 * its text to fromText, and install puts the result in the one process-wide slot that current
 * returns. The typed getters and checkKeys go through find, and report a wrong kind or an unknown
 * key by name. A failed load still gives a usable object with an empty root, so readers fall back
 * to their defaults.
 */
#include "engine/platform/Configuration.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"

namespace engine {
namespace {
Configuration& slot() {
    static Configuration c;
    return c;
}
}  // namespace

Configuration Configuration::fromText(std::string_view text, std::string source) {
    Configuration c;
    c.source_ = std::move(source);
    // Parse without exceptions and report only the position: a parser's message quotes the
    // text it read, which may be a secret.
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    // With exceptions off, a parse failure comes back as a discarded value. root_ is then left as
    // the empty object it starts as, and source_ is still set.
    if (parsed.is_discarded()) {
        logError(c.source_ + ": not valid JSON; the configuration is ignored");
        return c;
    }
    // A valid array or plain value at the top is refused as well, because lookups go by member
    // name.
    if (!parsed.is_object()) {
        logError(c.source_ + ": expected a JSON object; the configuration is ignored");
        return c;
    }
    c.root_ = std::move(parsed);
    return c;
}

Configuration Configuration::load(const std::filesystem::path& file) {
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined counts as absent,
    // without an error line.
    if (file.empty() || !std::filesystem::exists(file, ec)) {
        Configuration c;
        c.source_ = file.filename().string();
        return c;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that exists but cannot be opened ends here. An empty file goes on to fromText, which
    // refuses it as invalid JSON.
    if (!in && !in.eof()) {
        logError(file.string() + ": cannot be read; the configuration is ignored");
        return {};
    }
    return fromText(text.str(), file.string());
}

std::filesystem::path Configuration::besidePreferences(const std::string& prefsPath) {
    // The empty path returned here is one that load treats as an absent file. Otherwise
    // "data/prefs.db" gives "data/config.json".
    if (prefsPath.empty() || prefsPath == ":memory:") return {};
    return std::filesystem::path(prefsPath).parent_path() / "config.json";
}

const Configuration& Configuration::current() { return slot(); }
// Replaces the content of the slot: references from current() then see the new configuration, but
// pointers from an earlier find() no longer hold.
void Configuration::install(Configuration configuration) { slot() = std::move(configuration); }

// Walks one object level per dotted part. For "a.b" it looks up "a" from 0 to 1, then "b" from 2
// to 3, and stops when start is 4. The result points into root_ and lives no longer than it.
const Json* Configuration::find(std::string_view key) const {
    const Json* at = &root_;
    size_t start = 0;
    // The <= lets an empty last part be looked up, so "a." asks for a member with an empty name
    // inside "a" instead of returning "a" itself.
    while (start <= key.size()) {
        const size_t dot = std::min(key.find('.', start), key.size());
        const std::string part(key.substr(start, dot - start));
        if (!at->is_object()) return nullptr;
        auto it = at->find(part);
        if (it == at->end()) return nullptr;
        at = &*it;
        start = dot + 1;
    }
    return at;
}

bool Configuration::checkKeys(std::string_view key, std::initializer_list<std::string_view> known) const {
    const Json* at = key.empty() ? &root_ : find(key);
    // An absent section, or one that is not an object, has no keys to report and so passes.
    if (!at || !at->is_object()) return true;
    bool clean = true;
    for (const auto& [name, value] : at->items()) {
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        const std::string full = key.empty() ? name : std::string(key) + "." + name;
        logError(source_ + ": unknown key \"" + full + "\"; it is not used");
        clean = false;
    }
    return clean;
}

void Configuration::refuse(std::string_view key, std::string_view why) const {
    logError(source_ + ": \"" + std::string(key) + "\" " + std::string(why) + "; it is not used");
}

std::string Configuration::getString(std::string_view key, std::string_view def) const {
    const Json* v = find(key);
    // An explicit null counts as absent: the default is returned without an error line.
    if (!v || v->is_null()) return std::string(def);
    if (!v->is_string()) {
        refuse(key, "should be a string");
        return std::string(def);
    }
    return v->get<std::string>();
}

bool Configuration::getBool(std::string_view key, bool def) const {
    const Json* v = find(key);
    if (!v || v->is_null()) return def;
    if (!v->is_boolean()) {
        refuse(key, "should be true or false");
        return def;
    }
    return v->get<bool>();
}

}  // namespace engine
