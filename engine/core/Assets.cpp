/*
 * Turns content names into files under one process-wide content folder, reads them as JSON, and
 * holds the tables behind the asset and resource lookups. A name goes through contentFile, which
 * checks it and builds the path; readJsonFile then opens the file and hands its text to parseJson.
 * readResource runs that whole chain for one resource and logs its failures, while the other
 * readers return false with a message for the caller to report.
 */
#include "engine/core/Assets.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace engine {
namespace {
// The one writable copy of the folder, set up on first call. contentDir() returns a reference to
// it, so a later setContentDir() shows through references already held, but assets and resources
// already cached stay as they were loaded.
std::filesystem::path& contentFolder() {
#ifdef SKIRMISH_CONTENT_DIR
    static std::filesystem::path dir = SKIRMISH_CONTENT_DIR;
#else
    static std::filesystem::path dir = "content";
#endif
    return dir;
}
}  // namespace

const std::filesystem::path& contentDir() { return contentFolder(); }
void setContentDir(std::filesystem::path dir) { contentFolder() = std::move(dir); }

std::string contentRelative(const std::filesystem::path& file) {
    std::error_code ec;
    auto rel = std::filesystem::relative(file, contentDir(), ec);
    // A file outside the folder yields a path starting with "..", and one on another drive an
    // empty path; both are reported in full instead. With the folder "content",
    // "content/scenes/Menu.json" becomes "scenes/Menu.json".
    if (ec || rel.empty() || rel.native().starts_with("..")) return file.string();
    return rel.generic_string();
}

bool contentFile(std::string_view folder, std::string_view name, std::string_view extension,
                 std::filesystem::path& out, std::string& error) {
    constexpr size_t kMaxName = 200, kMaxPart = 120;  // [Unit: bytes] well inside every file system's limits
    auto refuse = [&](const char* why) {
        error = std::string(folder) + ": " + engine::quoted(name) + " is not a content name (" + why + ")";
        return false;
    };
    if (name.empty()) return refuse("empty");
    if (name.size() > kMaxName) return refuse("too long");
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
    // be refused as control characters.
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\' || c == ':')
            return refuse("a control character, backslash or colon");
    size_t start = 0;
    // The "<=" gives a trailing slash its own empty part: for "a/" the second round starts at 2,
    // the size, and is refused. "portraits/Knight" ends normally, as start becomes 17 with a size
    // of 16.
    while (start <= name.size()) {
        const size_t end  = std::min(name.find('/', start), name.size());
        const auto   part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return refuse(start == 0 && part.empty() ? "an absolute path" : "an empty, \".\" or \"..\" part");
        if (part.size() > kMaxPart) return refuse("too long");
        start = end + 1;
    }
    out = contentDir() / std::string(folder) / (std::string(name) + std::string(extension));
    return true;
}

std::string jsonErrorText(const std::exception& e) {
    std::string what = e.what();
    if (what.starts_with("[json.exception.")) {
        if (const size_t end = what.find("] "); end != std::string::npos) what.erase(0, end + 2);
    }
    // The reader repeats the offending token, which may be megabytes long.
    if (what.size() > 200) what = what.substr(0, 200) + "…";
    return what;
}

bool readJsonFile(const std::filesystem::path& file, Json& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = contentRelative(file) + ": cannot open the file";
        return false;
    }
    std::stringstream buffer;
    // An empty file inserts nothing and sets the buffer's failbit, but str() still returns "",
    // which parseJson reports as a syntax error.
    buffer << in.rdbuf();
    return parseJson(buffer.str(), contentRelative(file), out, error);
}

bool parseJson(std::string_view text, const std::string& label, Json& out, std::string& error) {
    try {
        out = Json::parse(text);
    } catch (const Json::exception& e) {
        // A syntax error or a number too large for a double ("1e309"). nlohmann's message reads
        // "[json.exception.parse_error.101] parse error at line 3, column 5: …".
        error = label + ": " + jsonErrorText(e);
        return false;
    }
    return true;
}

// Keyed by type and name, so two asset types may use the same name.
std::map<Assets::Key, std::shared_ptr<Asset>>& Assets::cache() {
    static std::map<Key, std::shared_ptr<Asset>> c;
    return c;
}

// Keyed by name alone: once a name is loaded as one type, load() gives null for any other type.
std::map<std::string, Resources::Entry>& Resources::cache() {
    static std::map<std::string, Entry> c;
    return c;
}

std::map<std::type_index, std::string>& Resources::typeNames() {
    static std::map<std::type_index, std::string> names;
    return names;
}

bool Resources::readResource(std::string_view name, Json& j, std::string& typeName) {
    std::filesystem::path file;
    std::string           error;
    if (!contentFile("resources", name, ".json", file, error)) {
        logError(error);
        return false;
    }
    std::error_code ec;
    // A missing file is a quiet false, without a log line, unlike the failures below.
    if (!std::filesystem::exists(file, ec)) return false;
    if (!readJsonFile(file, j, error)) {
        logError(error);
        return false;
    }
    // The order of the tests matters: on a non-const Json, j["type"] would insert a null entry for
    // a missing key.
    if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
        logError(contentRelative(file) + ": /type: expected the resource's type name");
        return false;
    }
    typeName = j["type"].get<std::string>();
    return true;
}

}  // namespace engine
