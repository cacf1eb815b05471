#include "engine/core/Assets.h"

#include <fstream>
#include <sstream>

namespace engine {
namespace {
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
    if (ec || rel.empty() || rel.native().starts_with("..")) return file.string();
    return rel.generic_string();
}

bool readJsonFile(const std::filesystem::path& file, Json& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = contentRelative(file) + ": cannot open the file";
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    try {
        out = Json::parse(buffer.str());
    } catch (const Json::parse_error& e) {
        // nlohmann's message reads "[json.exception.parse_error.101] parse error at line 3, column 5: …"
        std::string what = e.what();
        if (auto at = what.find("parse error"); at != std::string::npos) what = what.substr(at);
        error = contentRelative(file) + ": " + what;
        return false;
    }
    return true;
}

std::map<Assets::Key, std::shared_ptr<Asset>>& Assets::cache() {
    static std::map<Key, std::shared_ptr<Asset>> c;
    return c;
}

std::map<std::string, Resources::Entry>& Resources::cache() {
    static std::map<std::string, Entry> c;
    return c;
}

std::map<std::type_index, std::string>& Resources::typeNames() {
    static std::map<std::type_index, std::string> names;
    return names;
}

bool Resources::readResource(std::string_view name, Json& j, std::string& typeName) {
    const auto file = contentDir() / "resources" / (std::string(name) + ".json");
    if (!std::filesystem::exists(file)) return false;
    std::string error;
    if (!readJsonFile(file, j, error)) {
        logError(error);
        return false;
    }
    if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
        logError(contentRelative(file) + ": /type: expected the resource's type name");
        return false;
    }
    typeName = j["type"].get<std::string>();
    return true;
}

}  // namespace engine
