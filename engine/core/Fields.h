#pragma once
// The registry of component types and their fields, used by the content loader, the copier of
// templates, the state dump and invocation by name. No other reflection exists.
//
// A type registers itself with a static `describe`:
//
//   class Unit : public engine::Behaviour {
//   public:
//       float speed = 3.f;
//       engine::Ref<engine::Object> ragdoll;
//       static void describe(engine::Fields<Unit>& f) {
//           f.field("speed", &Unit::speed);
//           f.field("ragdoll", &Unit::ragdoll);
//           f.op("GetDamage", &Unit::GetDamage);
//       }
//   };
//   engine::registerType<Unit>("Unit");
//
// Plain records (a level catalogue entry) use the same `describe` and need no registration; a
// record with `bool check(ReadContext&) const` checks its values together after they are read.
// Field values are read from JSON by `Codec<T>`; modules add codecs for their own types.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Operation.h"
#include "engine/core/Ref.h"

namespace engine {

using Json = nlohmann::json;
class Object;
class Engine;

/// How a value from content is being read: the file, the JSON path, and name resolution.
struct ReadContext {
    std::string file;     ///< content file being read, for messages
    std::string path;     ///< JSON pointer of the value being read ("/objects/2/components/0/speed")
    std::string error;    ///< set by the first failing read
    /// Resolves an object path of the same file; null when nothing has that path.
    std::function<Object*(std::string_view)> resolvePath;

    bool fail(std::string_view message);  ///< records "file: path: message", returns false
    /// Reads a nested element with the JSON path extended by `key`.
    template <class F> bool at(std::string_view key, F&& read) {
        const size_t mark = path.size();
        path += '/';
        path += key;
        const bool ok = read();
        if (ok) path.resize(mark);
        return ok;
    }
};

/// How a value is written for the state dump.
struct WriteContext {
    int depth = 0;
};

/// Maps the objects and components of a template to those of its copy.
struct CopyMap {
    std::unordered_map<const Trackable*, Trackable*> map;
    Trackable* find(const Trackable* t) const {
        auto it = map.find(t);
        return it == map.end() ? nullptr : it->second;
    }
};

template <class T, class Enable = void> struct Codec;  // read / write / copy of one field type

// ---------------------------------------------------------------------------------------------
// Field lists

struct FieldInfo {
    std::string name;
    std::function<bool(void* self, const Json&, ReadContext&)> read;
    std::function<Json(const void* self, WriteContext&)>       write;
    std::function<void(void* dst, const void* src, const CopyMap&)> copy;
};

struct OpInfo {
    std::string name;
    enum class Arg { None, Int, Float, Bool, String } arg = Arg::None;
    std::function<void(void* self, const OpArg&)> call;
};

struct FieldTable {
    std::vector<FieldInfo> fields;
    std::vector<OpInfo>    ops;
    const FieldInfo* field(std::string_view name) const;
    const OpInfo*    op(std::string_view name) const;
};

template <class T>
class Fields {
public:
    explicit Fields(FieldTable& table) : table_(table) {}

    /// A public field read and written directly.
    template <class M, class C>
        requires std::is_base_of_v<C, T>
    Fields& field(std::string name, M C::*member);
    /// A field behind a getter and a setter (the setter runs when content or a copy sets it).
    template <class M, class C, class S>
        requires std::is_base_of_v<C, T>
    Fields& property(std::string name, M (C::*getter)() const, S setter);
    /// A field stored as an enum, named in content by strings.
    template <class E, class C>
        requires std::is_base_of_v<C, T> && std::is_enum_v<E>
    Fields& enumField(std::string name, E C::*member, std::vector<std::pair<std::string, E>> names);
    /// A named operation, without an argument or with one int, float, bool or string.
    template <class C, class R, class... A>
        requires std::is_base_of_v<C, T>
    Fields& op(std::string name, R (C::*fn)(A...));

private:
    FieldTable& table_;
};

/// Field table of a plain record type with a static `describe(Fields<T>&)`.
template <class T> const FieldTable& recordFields() {
    static const FieldTable table = [] {
        FieldTable t;
        Fields<T> f(t);
        T::describe(f);
        return t;
    }();
    return table;
}

template <class T>
concept Describable = requires(Fields<T>& f) { T::describe(f); };

// ---------------------------------------------------------------------------------------------
// Component types

struct TypeInfo {
    std::string     name;
    std::type_index type = typeid(void);
    FieldTable      table;
    std::function<std::unique_ptr<Component>()> create;
    void* (*self)(Component*) = nullptr;              ///< the component as its own type
    const void* (*selfConst)(const Component*) = nullptr;
    uint8_t behaviourHooks = HookAll;  ///< the per-frame steps a behaviour type overrides
};

class TypeRegistry {
public:
    static TypeRegistry& global();

    template <class T> TypeInfo& add(std::string name);
    const TypeInfo* find(std::string_view name) const;
    const TypeInfo* find(std::type_index type) const;
    std::vector<const TypeInfo*> all() const;

private:
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName_;
    std::unordered_map<std::type_index, TypeInfo*> byType_;
};

/// Registers a component type under its content name; registering again is harmless.
template <class T> TypeInfo& registerType(std::string name) { return TypeRegistry::global().add<T>(std::move(name)); }
/// The registered type of T, or null.
template <class T> const TypeInfo* typeOf() { return TypeRegistry::global().find(std::type_index(typeid(T))); }

/// Reads every field of a component from a JSON object of field values; unknown keys fail.
/// The key "type" is skipped.
bool readComponentFields(Component& c, const Json& j, ReadContext& ctx);
/// Writes the registered fields of a component.
Json writeComponentFields(const Component& c);
/// Copies the registered fields of `src` into `dst` (same type), remapping references.
void copyComponentFields(Component& dst, const Component& src, const CopyMap& map);
/// Calls a named operation on a component; false when its type has none or the argument
/// does not fit (with an error line).
bool callOperation(Component& c, std::string_view op, const OpArg& arg = {});

// ---------------------------------------------------------------------------------------------
// Codecs of the basic types

template <> struct Codec<bool> {
    static bool read(bool& v, const Json& j, ReadContext& ctx);
    static Json write(const bool& v, WriteContext&) { return v; }
    static void copy(bool& d, const bool& s, const CopyMap&) { d = s; }
};
template <> struct Codec<int> {
    static bool read(int& v, const Json& j, ReadContext& ctx);
    static Json write(const int& v, WriteContext&) { return v; }
    static void copy(int& d, const int& s, const CopyMap&) { d = s; }
};
template <> struct Codec<float> {
    static bool read(float& v, const Json& j, ReadContext& ctx);
    static Json write(const float& v, WriteContext&) { return v; }
    static void copy(float& d, const float& s, const CopyMap&) { d = s; }
};
template <> struct Codec<std::string> {
    static bool read(std::string& v, const Json& j, ReadContext& ctx);
    static Json write(const std::string& v, WriteContext&) { return v; }
    static void copy(std::string& d, const std::string& s, const CopyMap&) { d = s; }
};
template <int N> struct Codec<glm::vec<N, float, glm::defaultp>> {
    using V = glm::vec<N, float, glm::defaultp>;
    static bool read(V& v, const Json& j, ReadContext& ctx);
    static Json write(const V& v, WriteContext&) {
        Json a = Json::array();
        for (int i = 0; i < N; ++i) a.push_back(v[i]);
        return a;
    }
    static void copy(V& d, const V& s, const CopyMap&) { d = s; }
};
/// Rotations are written in content as Euler degrees [pitch, yaw, roll].
template <> struct Codec<glm::quat> {
    static bool read(glm::quat& v, const Json& j, ReadContext& ctx);
    static Json write(const glm::quat& v, WriteContext&);
    static void copy(glm::quat& d, const glm::quat& s, const CopyMap&) { d = s; }
};

/// Colours: [r, g, b] or [r, g, b, a] with each 0 … 1, or "#rrggbb" / "#rrggbbaa".
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}
    glm::vec4 vec() const { return {r, g, b, a}; }
    bool operator==(const Color&) const = default;
};
template <> struct Codec<Color> {
    static bool read(Color& v, const Json& j, ReadContext& ctx);
    static Json write(const Color& v, WriteContext&) { return Json::array({v.r, v.g, v.b, v.a}); }
    static void copy(Color& d, const Color& s, const CopyMap&) { d = s; }
};

template <class T> struct Codec<std::vector<T>> {
    static bool read(std::vector<T>& v, const Json& j, ReadContext& ctx) {
        if (!j.is_array()) return ctx.fail("expected a list");
        v.clear();
        v.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i)
            if (!ctx.at(std::to_string(i), [&] { return Codec<T>::read(v[i], j[i], ctx); })) return false;
        return true;
    }
    static Json write(const std::vector<T>& v, WriteContext& w) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(Codec<T>::write(e, w));
        return a;
    }
    static void copy(std::vector<T>& d, const std::vector<T>& s, const CopyMap& m) {
        d.resize(s.size());
        for (size_t i = 0; i < s.size(); ++i) Codec<T>::copy(d[i], s[i], m);
    }
};

/// Maps with string keys: a JSON object.
template <class T> struct Codec<std::map<std::string, T>> {
    static bool read(std::map<std::string, T>& v, const Json& j, ReadContext& ctx) {
        if (!j.is_object()) return ctx.fail("expected an object of named values");
        v.clear();
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!ctx.at(it.key(), [&] { return Codec<T>::read(v[it.key()], it.value(), ctx); })) return false;
        return true;
    }
    static Json write(const std::map<std::string, T>& v, WriteContext& w) {
        Json o = Json::object();
        for (const auto& [k, e] : v) o[k] = Codec<T>::write(e, w);
        return o;
    }
    static void copy(std::map<std::string, T>& d, const std::map<std::string, T>& s, const CopyMap& m) {
        d.clear();
        for (const auto& [k, e] : s) Codec<T>::copy(d[k], e, m);
    }
};

/// Records: a JSON object whose keys are the record's fields; unknown keys fail.
template <class T>
    requires Describable<T> && (!std::is_base_of_v<Component, T>)
struct Codec<T> {
    static bool read(T& v, const Json& j, ReadContext& ctx) {
        if (!j.is_object()) return ctx.fail("expected an object");
        const FieldTable& table = recordFields<T>();
        for (auto it = j.begin(); it != j.end(); ++it) {
            const FieldInfo* f = table.field(it.key());
            if (!f) return ctx.at(it.key(), [&] { return ctx.fail("unknown field"); });
            if (!ctx.at(it.key(), [&] { return f->read(&v, it.value(), ctx); })) return false;
        }
        // A record may check its values together once all are read.
        if constexpr (requires(const T& r) { { r.check(ctx) } -> std::same_as<bool>; }) return v.check(ctx);
        return true;
    }
    static Json write(const T& v, WriteContext& w) {
        Json o = Json::object();
        for (const auto& f : recordFields<T>().fields) o[f.name] = f.write(&v, w);
        return o;
    }
    static void copy(T& d, const T& s, const CopyMap& m) {
        for (const auto& f : recordFields<T>().fields) f.copy(&d, &s, m);
    }
};

// References to objects and components ------------------------------------------------------

/// Resolution of references in content, implemented by the engine.
struct RefResolver {
    /// The template of that name, loaded on first use; null with `error` set when it fails.
    static Object* templateByName(std::string_view name, std::string& error);
    /// Path of an object for the state dump ("Canvas/Panel", or "template:Name/Child").
    static std::string describe(const Object* o);
};

Object* findComponentOwnerForRef(const Json& j, ReadContext& ctx, bool& ok);

/// An object reference: "Path/In/This/File", {"template": "Name"}, {"template": "Name", "path": "Child"} or null.
template <> struct Codec<Ref<Object>> {
    static bool read(Ref<Object>& v, const Json& j, ReadContext& ctx);
    static Json write(const Ref<Object>& v, WriteContext&);
    static void copy(Ref<Object>& d, const Ref<Object>& s, const CopyMap& m) {
        Trackable* t = m.find(s.get());
        d = t ? static_cast<Object*>(t) : s.get();
    }
};

const std::string& componentTypeNameForMessages(const std::type_info& t);

/// A component reference: the object is given as for an object reference; the component is
/// the first of the field's type on it.
template <class T>
    requires std::is_base_of_v<Component, T>
struct Codec<Ref<T>> {
    static bool read(Ref<T>& v, const Json& j, ReadContext& ctx) {
        bool ok = true;
        Object* o = findComponentOwnerForRef(j, ctx, ok);
        if (!ok) return false;
        if (!o) { v = nullptr; return true; }
        T* c = o->template get<T>();
        if (!c) return ctx.fail("object " + engine::quoted(o->name()) + " has no " + componentTypeNameForMessages(typeid(T)));
        v = c;
        return true;
    }
    static Json write(const Ref<T>& v, WriteContext&) {
        return v ? Json(RefResolver::describe(&v->object())) : Json(nullptr);
    }
    static void copy(Ref<T>& d, const Ref<T>& s, const CopyMap& m) {
        Trackable* t = m.find(s.get());
        d = t ? static_cast<T*>(t) : s.get();
    }
};

// ---------------------------------------------------------------------------------------------
// Fields<T> members

template <class T>
template <class M, class C>
    requires std::is_base_of_v<C, T>
Fields<T>& Fields<T>::field(std::string name, M C::*member) {
    FieldInfo f;
    f.name = std::move(name);
    f.read = [member](void* self, const Json& j, ReadContext& ctx) {
        return Codec<M>::read(static_cast<T*>(self)->*member, j, ctx);
    };
    f.write = [member](const void* self, WriteContext& w) {
        return Codec<M>::write(static_cast<const T*>(self)->*member, w);
    };
    f.copy = [member](void* dst, const void* src, const CopyMap& m) {
        Codec<M>::copy(static_cast<T*>(dst)->*member, static_cast<const T*>(src)->*member, m);
    };
    table_.fields.push_back(std::move(f));
    return *this;
}

template <class T>
template <class M, class C, class S>
    requires std::is_base_of_v<C, T>
Fields<T>& Fields<T>::property(std::string name, M (C::*getter)() const, S setter) {
    using V = std::remove_cvref_t<M>;
    FieldInfo f;
    f.name = std::move(name);
    f.read = [setter](void* self, const Json& j, ReadContext& ctx) {
        V value{};
        if (!Codec<V>::read(value, j, ctx)) return false;
        (static_cast<T*>(self)->*setter)(value);
        return true;
    };
    f.write = [getter](const void* self, WriteContext& w) {
        return Codec<V>::write((static_cast<const T*>(self)->*getter)(), w);
    };
    f.copy = [getter, setter](void* dst, const void* src, const CopyMap& m) {
        V value{};
        Codec<V>::copy(value, (static_cast<const T*>(src)->*getter)(), m);
        (static_cast<T*>(dst)->*setter)(value);
    };
    table_.fields.push_back(std::move(f));
    return *this;
}

template <class T>
template <class E, class C>
    requires std::is_base_of_v<C, T> && std::is_enum_v<E>
Fields<T>& Fields<T>::enumField(std::string name, E C::*member, std::vector<std::pair<std::string, E>> names) {
    FieldInfo f;
    f.name = std::move(name);
    f.read = [member, names](void* self, const Json& j, ReadContext& ctx) {
        if (j.is_string())
            for (const auto& [n, e] : names)
                if (n == j.get<std::string>()) { static_cast<T*>(self)->*member = e; return true; }
        std::string list;
        for (const auto& [n, e] : names) list += (list.empty() ? "" : ", ") + n;
        return ctx.fail("expected one of: " + list);
    };
    f.write = [member, names](const void* self, WriteContext&) {
        for (const auto& [n, e] : names)
            if (e == static_cast<const T*>(self)->*member) return Json(n);
        return Json(int(static_cast<const T*>(self)->*member));
    };
    f.copy = [member](void* dst, const void* src, const CopyMap&) {
        static_cast<T*>(dst)->*member = static_cast<const T*>(src)->*member;
    };
    table_.fields.push_back(std::move(f));
    return *this;
}

template <class T>
template <class C, class R, class... A>
    requires std::is_base_of_v<C, T>
Fields<T>& Fields<T>::op(std::string name, R (C::*fn)(A...)) {
    static_assert(sizeof...(A) <= 1, "named operations take at most one argument");
    OpInfo o;
    o.name = std::move(name);
    if constexpr (sizeof...(A) == 0) {
        o.arg = OpInfo::Arg::None;
        o.call = [fn](void* self, const OpArg&) { (static_cast<T*>(self)->*fn)(); };
    } else {
        using P = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<A...>>>;
        if constexpr (std::is_same_v<P, int>) o.arg = OpInfo::Arg::Int;
        else if constexpr (std::is_same_v<P, float>) o.arg = OpInfo::Arg::Float;
        else if constexpr (std::is_same_v<P, bool>) o.arg = OpInfo::Arg::Bool;
        else if constexpr (std::is_same_v<P, std::string>) o.arg = OpInfo::Arg::String;
        else static_assert(sizeof(P) == 0, "argument must be int, float, bool or std::string");
        o.call = [fn](void* self, const OpArg& arg) { (static_cast<T*>(self)->*fn)(std::get<P>(arg)); };
    }
    table_.ops.push_back(std::move(o));
    return *this;
}

template <class T>
TypeInfo& TypeRegistry::add(std::string name) {
    if (auto it = byType_.find(std::type_index(typeid(T))); it != byType_.end()) return *it->second;
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->type = std::type_index(typeid(T));
    TypeInfo* raw = info.get();
    info->create = [raw]() -> std::unique_ptr<Component> {
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
            auto c = std::make_unique<T>();
            ComponentAccess::setType(*c, raw);
            return c;
        } else {
            return nullptr;
        }
    };
    info->self = [](Component* c) -> void* { return static_cast<T*>(c); };
    info->selfConst = [](const Component* c) -> const void* { return static_cast<const T*>(c); };
    if constexpr (std::is_base_of_v<Behaviour, T>) info->behaviourHooks = overriddenHooks<T>();
    Fields<T> f(info->table);
    f.property("enabled", &Component::enabled, &Component::setEnabled);
    if constexpr (Describable<T>) T::describe(f);
    byType_[info->type] = raw;
    byName_[std::move(name)] = std::move(info);
    return *raw;
}

}  // namespace engine
