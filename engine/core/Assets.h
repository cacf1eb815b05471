#pragma once
// Named assets (sprites, clips, fonts, animation controllers, …) and resources (authored data
// records such as the level catalogue), loaded from content/ once per name and shared by every
// reader for the run.
//
// An asset type derives from `Asset` and provides
//     static std::shared_ptr<T> loadAsset(std::string_view name, std::string& error);
// A resource type is a describable record registered with `registerResourceType<T>("Type")`;
// its file content/resources/<name>.json holds {"type": "Type", field: value, …}.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"

namespace engine {

/// The content folder (set by the app and by tests before anything loads).
const std::filesystem::path& contentDir();
void setContentDir(std::filesystem::path dir);
/// Reads and parses a JSON file of content; false with `error` naming the file and position.
bool readJsonFile(const std::filesystem::path& file, Json& out, std::string& error);
/// Parses JSON text; false with `error` as "label: reason".
bool parseJson(std::string_view text, const std::string& label, Json& out, std::string& error);
/// The file of a content name: contentDir()/folder/name+extension. A name is one or more parts
/// joined by '/' ("portraits/Knight"); false with `error` for a name that could reach outside the
/// folder (absolute, "..", "." or empty parts, a backslash or control character) or is too long.
bool contentFile(std::string_view folder, std::string_view name, std::string_view extension,
                 std::filesystem::path& out, std::string& error);
/// The reason of a JSON reader's exception, without its "[json.exception…]" prefix, cut short.
std::string jsonErrorText(const std::exception& e);
/// A path relative to the content folder, for messages ("scenes/Menu.json").
std::string contentRelative(const std::filesystem::path& file);

class Asset {
public:
    virtual ~Asset() = default;
    const std::string& assetName() const { return assetName_; }
    void setAssetName(std::string n) { assetName_ = std::move(n); }

private:
    std::string assetName_;
};

template <class T>
concept AssetType = std::is_base_of_v<Asset, T> && requires(std::string_view n, std::string& e) {
    { T::loadAsset(n, e) } -> std::same_as<std::shared_ptr<T>>;
};

class Assets {
public:
    /// The asset of that name, loaded on first use; null with `error` set when it cannot load.
    template <AssetType T> static std::shared_ptr<T> get(std::string_view name, std::string& error) {
        auto& slot = cache()[{std::type_index(typeid(T)), std::string(name)}];
        if (slot) return std::static_pointer_cast<T>(slot);
        std::shared_ptr<T> loaded = T::loadAsset(name, error);
        if (loaded) { loaded->setAssetName(std::string(name)); slot = loaded; }
        else cache().erase({std::type_index(typeid(T)), std::string(name)});
        return loaded;
    }
    /// Adds an asset made in code (tests, generated meshes) under a name.
    template <class T> static void put(std::string name, std::shared_ptr<T> asset) {
        asset->setAssetName(name);
        cache()[{std::type_index(typeid(T)), std::move(name)}] = std::move(asset);
    }
    static void clear() { cache().clear(); }

private:
    using Key = std::pair<std::type_index, std::string>;
    static std::map<Key, std::shared_ptr<Asset>>& cache();
};

template <AssetType T> struct Codec<std::shared_ptr<T>> {
    static bool read(std::shared_ptr<T>& v, const Json& j, ReadContext& ctx) {
        if (j.is_null()) { v.reset(); return true; }
        if (!j.is_string()) return ctx.fail("expected the name of an asset");
        std::string error;
        v = Assets::get<T>(j.get<std::string>(), error);
        return v ? true : ctx.fail(error);
    }
    static Json write(const std::shared_ptr<T>& v, WriteContext&) { return v ? Json(v->assetName()) : Json(nullptr); }
    static void copy(std::shared_ptr<T>& d, const std::shared_ptr<T>& s, const CopyMap&) { d = s; }
};

class Resources {
public:
    template <class T> static void registerType(std::string typeName) { typeNames()[typeid(T)] = std::move(typeName); }

    /// The resource of that name and type, loaded once per name. A missing file, a resource of
    /// another type or a malformed one reads as null (the last with an error line).
    template <Describable T> static std::shared_ptr<T> load(std::string_view name) {
        auto it = cache().find(std::string(name));
        if (it != cache().end())
            return it->second.type == std::type_index(typeid(T)) ? std::static_pointer_cast<T>(it->second.value) : nullptr;
        Json j;
        std::string typeName;
        if (!readResource(name, j, typeName)) return nullptr;
        auto tn = typeNames().find(typeid(T));
        if (tn == typeNames().end() || tn->second != typeName) return nullptr;
        auto value = std::make_shared<T>();
        ReadContext ctx;
        ctx.file = "resources/" + std::string(name) + ".json";
        Json fields = j;
        fields.erase("type");
        if (!Codec<T>::read(*value, fields, ctx)) { logError(ctx.error); return nullptr; }
        cache()[std::string(name)] = {std::type_index(typeid(T)), value};
        return value;
    }
    /// Makes `value` the resource of that name for the run, as if loaded (tests, tools).
    template <Describable T> static void put(std::string_view name, std::shared_ptr<T> value) {
        cache()[std::string(name)] = {std::type_index(typeid(T)), std::move(value)};
    }
    static void clear() { cache().clear(); }

private:
    struct Entry { std::type_index type = typeid(void); std::shared_ptr<void> value; };
    static bool readResource(std::string_view name, Json& j, std::string& typeName);
    static std::map<std::string, Entry>& cache();
    static std::map<std::type_index, std::string>& typeNames();
};

template <class T> void registerResourceType(std::string typeName) { Resources::registerType<T>(std::move(typeName)); }

}  // namespace engine
