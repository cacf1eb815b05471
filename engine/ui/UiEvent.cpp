/*
 * Reads, writes, copies and calls content listeners. Reading checks the target, component type,
 * operation and fixed argument against the type registry, so a bad listener fails at load with the
 * field named. Calling looks the component up again by name, since the target or component can go
 * after loading; a missing one is logged and skipped.
 */
#include "engine/ui/UiEvent.h"

#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace engine {
namespace {

// The fit is not symmetric: an int parameter takes a float or bool, but a float one takes no bool
// and a bool one no float. So 1.5 fits Int but not Bool.
bool argFits(OpInfo::Arg want, const OpArg& a) {
    using K = OpInfo::Arg;
    switch (want) {
        case K::None: return std::holds_alternative<std::monostate>(a);
        case K::Int: return std::holds_alternative<int>(a) || std::holds_alternative<float>(a) || std::holds_alternative<bool>(a);
        case K::Float: return std::holds_alternative<int>(a) || std::holds_alternative<float>(a);
        case K::Bool: return std::holds_alternative<bool>(a) || std::holds_alternative<int>(a);
        case K::String: return std::holds_alternative<std::string>(a);
    }
    return false;
}

const char* argKind(OpInfo::Arg a) {
    using K = OpInfo::Arg;
    switch (a) {
        case K::None: return "no argument";
        case K::Int: return "an int";
        case K::Float: return "a float";
        case K::Bool: return "a bool";
        case K::String: return "a string";
    }
    return "?";
}

}  // namespace

// When this returns false, v may be partly filled.
bool Codec<UiBinding>::read(UiBinding& v, const Json& j, ReadContext& ctx) {
    if (!j.is_object()) return ctx.fail("expected a listener {\"target\", \"component\", \"op\", \"arg\"}");
    // Unknown keys are refused, so a misspelt "arg" fails here instead of being dropped.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "target" && it.key() != "component" && it.key() != "op" && it.key() != "arg")
            return ctx.at(it.key(), [&] { return ctx.fail("unknown field of a listener"); });
    // Checked before the reads below, because indexing a const Json by a missing key is not
    // allowed.
    for (const char* key : {"target", "component", "op"})
        if (!j.contains(key)) return ctx.fail(std::string("a listener needs \"") + key + "\"");
    if (!ctx.at("target", [&] { return Codec<Ref<Object>>::read(v.target, j["target"], ctx); })) return false;
    if (!v.target) return ctx.at("target", [&] { return ctx.fail("a listener needs a target object"); });
    if (!ctx.at("component", [&] { return Codec<std::string>::read(v.component, j["component"], ctx); })) return false;
    if (!ctx.at("op", [&] { return Codec<std::string>::read(v.op, j["op"], ctx); })) return false;

    const TypeInfo* type = TypeRegistry::global().find(v.component);
    if (!type) return ctx.at("component", [&] { return ctx.fail("unknown component type " + engine::quoted(v.component)); });
    bool found = false;
    // The type must match exactly, and the component must already be on the target when the
    // listener is read.
    for (const auto& c : v.target->components()) found = found || c->typeInfo() == type;
    if (!found)
        return ctx.at("component", [&] {
            return ctx.fail("object " + engine::quoted(v.target->name()) + " has no " + v.component);
        });
    const OpInfo* op = type->table.op(v.op);
    if (!op) return ctx.at("op", [&] { return ctx.fail(v.component + " has no operation " + engine::quoted(v.op)); });

    v.hasArg = j.contains("arg");
    v.arg = std::monostate{};
    if (v.hasArg) {
        const Json& a = j["arg"];
        // The integer test comes before the general number test, which integers pass too: 2 is
        // kept as an int, 2.5 as a float.
        if (a.is_boolean()) v.arg = a.get<bool>();
        else if (a.is_number_integer()) v.arg = a.get<int>();
        else if (a.is_number()) v.arg = a.get<float>();
        else if (a.is_string()) v.arg = a.get<std::string>();
        else if (!a.is_null())
            return ctx.at("arg", [&] { return ctx.fail("the argument must be an int, float, bool or string"); });
        // A null argument counts as none, so the event's own value is passed at the call.
        if (a.is_null()) v.hasArg = false;
        else if (!argFits(op->arg, v.arg))
            return ctx.at("arg", [&] { return ctx.fail(v.component + "." + v.op + " takes " + argKind(op->arg)); });
    }
    return true;
}

Json Codec<UiBinding>::write(const UiBinding& v, WriteContext& w) {
    Json o = Json::object();
    o["target"] = Codec<Ref<Object>>::write(v.target, w);
    o["component"] = v.component;
    o["op"] = v.op;
    // The empty alternative is compiled out, as it has no Json form.
    if (v.hasArg) std::visit([&](const auto& a) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(a)>, std::monostate>) o["arg"] = a;
    }, v.arg);
    return o;
}

void Codec<UiBinding>::copy(UiBinding& d, const UiBinding& s, const CopyMap& m) {
    // Only the target needs the map; the rest are plain values.
    Codec<Ref<Object>>::copy(d.target, s.target, m);
    d.component = s.component;
    d.op = s.op;
    d.arg = s.arg;
    d.hasArg = s.hasArg;
}

void UiBinding::call(const OpArg& value) const {
    Object* t = target.get();
    if (!t) {
        logError("UI listener " + component + "." + op + ": its target object is gone");
        return;
    }
    for (const auto& c : t->components())
        if (c->typeName() == component) {
            // The first component of that type gets the call. Returning at once keeps the loop off
            // a component list the operation may have changed.
            callOperation(*c, op, hasArg ? arg : value);
            return;
        }
    logError("UI listener " + component + "." + op + ": " + engine::quoted(t->path()) + " has no " + component);
}

}  // namespace engine

