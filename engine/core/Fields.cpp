/*
 * Moves component fields between JSON, live components and their copies, calls operations by name,
 * and turns JSON into basic values and object references. A component leads to its registered
 * type, whose table holds one set of functions per field; the read functions end in a codec, which
 * may call further codecs for nested values. A failed read travels up as false while its message
 * waits in the shared ReadContext. Types must be registered first: a component without one fails
 * to read, writes as an empty object and copies nothing. References to templates need a running
 * engine, because resolving one may load it.
 */
#include "engine/core/Fields.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace engine {

// The first message wins, so an outer reader that fails again afterwards cannot hide the innermost
// cause. An empty path, the root of the file, is shown as "/".
bool ReadContext::fail(std::string_view message) {
    if (error.empty()) error = file + ": " + (path.empty() ? "/" : path) + ": " + std::string(message);
    return false;
}

const FieldInfo* FieldTable::field(std::string_view name) const {
    for (const auto& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

const OpInfo* FieldTable::op(std::string_view name) const {
    for (const auto& o : ops)
        if (o.name == name) return &o;
    return nullptr;
}

TypeRegistry& TypeRegistry::global() {
    // Built on the first call, so types can be registered from static initialisers of other source
    // files whatever order those run in.
    static TypeRegistry registry;
    return registry;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

// The result is in name order, because the map by name is sorted; registration order is not kept.
std::vector<const TypeInfo*> TypeRegistry::all() const {
    std::vector<const TypeInfo*> out;
    for (const auto& [n, t] : byName_) out.push_back(t.get());
    return out;
}

// Stops at the first failure without undoing anything: fields read before it keep their new
// values, so the caller must treat the component as half filled.
bool readComponentFields(Component& c, const Json& j, ReadContext& ctx) {
    const TypeInfo* type = c.typeInfo();
    if (!type) return ctx.fail("component type is not registered");
    if (!j.is_object()) return ctx.fail("expected an object of field values");
    // The table's functions cast this pointer straight back to the concrete type, so it has to
    // come from the type's own cast. Passing &c would give a wrong address where the Component
    // base does not lie at the start of the object.
    void* self = type->self(&c);
    // Keys come in the JSON object's sorted order, not in table order or as typed in the file.
    // Property setters run in that order too, so none may rely on another field having been set
    // before it.
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "type") continue;
        const FieldInfo* f = type->table.field(it.key());
        // Failing inside `at` puts the unknown key into the reported path, and `at` passes the
        // false on as the result.
        if (!f) return ctx.at(it.key(), [&] { return ctx.fail(type->name + " has no field " + engine::quoted(it.key())); });
        if (!ctx.at(it.key(), [&] { return f->read(self, it.value(), ctx); })) return false;
    }
    return true;
}

Json writeComponentFields(const Component& c) {
    Json out = Json::object();
    const TypeInfo* type = c.typeInfo();
    if (!type) return out;
    WriteContext w;
    const void* self = type->selfConst(&c);
    for (const auto& f : type->table.fields) out[f.name] = f.write(self, w);
    return out;
}

// Does nothing, without a message, when the types differ. References to objects found in the map
// move to their copies; others keep pointing at the source's target. Fields are set in table
// order, "enabled" first, since registration adds it before the type's own fields.
void copyComponentFields(Component& dst, const Component& src, const CopyMap& map) {
    const TypeInfo* type = src.typeInfo();
    if (!type || dst.typeInfo() != type) return;
    void* d = type->self(&dst);
    const void* s = type->selfConst(&src);
    for (const auto& f : type->table.fields) f.copy(d, s, map);
}

bool callOperation(Component& c, std::string_view op, const OpArg& arg) {
    const TypeInfo* type = c.typeInfo();
    const OpInfo* info = type ? type->table.op(op) : nullptr;
    if (!info) {
        logError(engine::quoted(op) + " is not an operation of " + c.typeName());
        return false;
    }
    OpArg value = arg;
    using A = OpInfo::Arg;
    // An operation with an argument called without one gets the argument's default.
    switch (info->arg) {
        // An argument given to an operation that takes none is dropped, not refused.
        case A::None: value = std::monostate{}; break;
        case A::Int:
            // Conversion drops the fraction, so 2.9 becomes 2; true becomes 1.
            if (std::holds_alternative<float>(arg)) value = int(std::get<float>(arg));
            else if (std::holds_alternative<bool>(arg)) value = int(std::get<bool>(arg));
            else if (std::holds_alternative<std::monostate>(arg)) value = 0;
            break;
        case A::Float:
            if (std::holds_alternative<int>(arg)) value = float(std::get<int>(arg));
            else if (std::holds_alternative<std::monostate>(arg)) value = 0.f;
            break;
        case A::Bool:
            // Any non-zero int counts as true. A float is not converted and is refused below.
            if (std::holds_alternative<int>(arg)) value = std::get<int>(arg) != 0;
            else if (std::holds_alternative<std::monostate>(arg)) value = false;
            break;
        case A::String:
            if (std::holds_alternative<std::monostate>(arg)) value = std::string();
            break;
    }
    // The stored call takes its argument with std::get, which throws when the variant holds
    // another type, so a mismatch has to be caught here. A string for an Int operation, or a bool
    // for a Float one, ends here.
    const bool fits = (info->arg == A::None) || (info->arg == A::Int && std::holds_alternative<int>(value)) ||
                      (info->arg == A::Float && std::holds_alternative<float>(value)) ||
                      (info->arg == A::Bool && std::holds_alternative<bool>(value)) ||
                      (info->arg == A::String && std::holds_alternative<std::string>(value));
    if (!fits) {
        logError("operation " + engine::quoted(std::string(op)) + " of " + c.typeName() + " cannot take that argument");
        return false;
    }
    info->call(type->self(&c), value);
    return true;
}

const std::string& componentTypeNameForMessages(const std::type_info& t) {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string unknown = "component of the required type";
    const TypeInfo* info = TypeRegistry::global().find(std::type_index(t));
    return info ? info->name : unknown;
}

// ---- basic codecs ---------------------------------------------------------------------------

bool Codec<bool>::read(bool& v, const Json& j, ReadContext& ctx) {
    if (!j.is_boolean()) return ctx.fail("expected true or false");
    v = j.get<bool>();
    return true;
}

bool Codec<int>::read(int& v, const Json& j, ReadContext& ctx) {
    if (j.is_number_integer()) {
        const auto x = j.get<int64_t>();
        if (x < INT32_MIN || x > INT32_MAX) return ctx.fail("number out of range");
        v = int(x);
        return true;
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        // Accepts 5.0 but not 5.5. The 2e9 bound lies below the int limit of 2147483647, so the
        // cast cannot overflow.
        if (d == std::floor(d) && std::abs(d) < 2e9) { v = int(d); return true; }
    }
    return ctx.fail("expected a whole number");
}

bool Codec<float>::read(float& v, const Json& j, ReadContext& ctx) {
    if (!j.is_number()) return ctx.fail("expected a number");
    const double d = j.get<double>();
    if (!std::isfinite(d)) return ctx.fail("expected a finite number");
    // Compared as a double before narrowing: 1e39 is finite as a double but does not fit a float.
    if (std::abs(d) > double(std::numeric_limits<float>::max())) return ctx.fail("number out of range");
    v = float(d);
    return true;
}

bool Codec<std::string>::read(std::string& v, const Json& j, ReadContext& ctx) {
    if (!j.is_string()) return ctx.fail("expected a string");
    v = j.get<std::string>();
    return true;
}

template <int N>
bool Codec<glm::vec<N, float, glm::defaultp>>::read(V& v, const Json& j, ReadContext& ctx) {
    if (!j.is_array() || j.size() != size_t(N)) return ctx.fail("expected a list of " + std::to_string(N) + " numbers");
    for (int i = 0; i < N; ++i) {
        if (!j[i].is_number()) return ctx.fail("expected a list of " + std::to_string(N) + " numbers");
        // Written as a negated <= so that NaN, for which every comparison is false, fails too.
        // Elements before the failing one have already been stored in v.
        if (!(std::abs(j[i].get<double>()) <= double(std::numeric_limits<float>::max())))
            return ctx.at(std::to_string(i), [&] { return ctx.fail("number out of range"); });
        v[i] = j[i].get<float>();
    }
    return true;
}
// The body of read lives in this source file, so each size in use must be instantiated here;
// another size would compile elsewhere but fail to link.
template struct Codec<glm::vec2>;
template struct Codec<glm::vec3>;
template struct Codec<glm::vec4>;

bool Codec<glm::quat>::read(glm::quat& v, const Json& j, ReadContext& ctx) {
    glm::vec3 e;
    if (!Codec<glm::vec3>::read(e, j, ctx)) return false;
    v = quatFromEuler(e);
    return true;
}

// Angles are derived from the quaternion, so they may differ from those in the content while
// describing the same rotation.
Json Codec<glm::quat>::write(const glm::quat& v, WriteContext& w) { return Codec<glm::vec3>::write(eulerFromQuat(v), w); }

bool Codec<Color>::read(Color& v, const Json& j, ReadContext& ctx) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        // Digits are checked before strtol sees them, since it would quietly stop at a bad
        // character. "#ff8000" gives 1, 128/255 (about 0.502), 0 and the default alpha 1.
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
            s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
            auto byte = [&](size_t at) { return float(std::strtol(s.substr(at, 2).c_str(), nullptr, 16)) / 255.f; };
            v = Color(byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.f);
            return true;
        }
        return ctx.fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return ctx.fail("expected a colour [r, g, b] or [r, g, b, a]");
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return ctx.fail("expected a colour [r, g, b] or [r, g, b, a]");
        const double d = j[i].get<double>();
        // The negated form also refuses NaN.
        if (!(d >= 0.0 && d <= 1.0)) return ctx.fail("colour values lie in 0 … 1");
        c[i] = float(d);
    }
    v = Color(c[0], c[1], c[2], c[3]);
    return true;
}

// ---- references -----------------------------------------------------------------------------

Object* RefResolver::templateByName(std::string_view name, std::string& error) {
    return Engine::get().templateByName(name, error);
}

std::string RefResolver::describe(const Object* o) {
    if (!o) return {};
    if (o->isTemplate()) return "template:" + o->path();
    return o->path();
}

// Reads the object part of an object or component reference. `ok` false means a failed read.
Object* findComponentOwnerForRef(const Json& j, ReadContext& ctx, bool& ok) {
    // Null has two meanings told apart by ok: JSON null returns null with ok true, a deliberate
    // empty reference, while each failure returns null with ok false. Callers must test ok before
    // the pointer.
    ok = true;
    if (j.is_null()) return nullptr;
    if (j.is_string()) {
        const std::string path = j.get<std::string>();
        Object* o = ctx.resolvePath ? ctx.resolvePath(path) : nullptr;
        if (!o) ok = ctx.fail("no object at path " + engine::quoted(path) + " in this file");
        return o;
    }
    if (j.is_object() && j.contains("template") && j["template"].is_string()) {
        // Extra keys fail, so a misspelt "path" is reported instead of silently yielding the
        // template's root.
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "template" && it.key() != "path") {
                ok = ctx.at(it.key(), [&] { return ctx.fail("unknown key of a reference"); });
                return nullptr;
            }
        std::string error;
        const std::string name = j["template"].get<std::string>();
        Object* t = RefResolver::templateByName(name, error);
        if (!t) { ok = ctx.fail(error); return nullptr; }
        if (j.contains("path")) {
            if (!j["path"].is_string()) { ok = ctx.at("path", [&] { return ctx.fail("expected a string"); }); return nullptr; }
            // The path is looked up from the template's root object; without one, the root itself
            // is the target.
            Object* o = t->findPath(j["path"].get<std::string>());
            if (!o) ok = ctx.fail("template " + engine::quoted(name) + " has no object at " + engine::quoted(j["path"].get<std::string>()));
            return o;
        }
        return t;
    }
    ok = ctx.fail("expected an object path, {\"template\": name} or null");
    return nullptr;
}

bool Codec<Ref<Object>>::read(Ref<Object>& v, const Json& j, ReadContext& ctx) {
    bool ok = true;
    Object* o = findComponentOwnerForRef(j, ctx, ok);
    if (!ok) return false;
    // Assigned after the check, so a failed read leaves the old reference in place, while JSON
    // null clears it.
    v = o;
    return true;
}

Json Codec<Ref<Object>>::write(const Ref<Object>& v, WriteContext&) {
    return v ? Json(RefResolver::describe(v.get())) : Json(nullptr);
}

}  // namespace engine
