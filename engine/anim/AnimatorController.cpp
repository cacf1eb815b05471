/*
 * Turns a controller's JSON into parameters, states and transitions, and looks parameters and
 * states up by name. Names become list indices while reading, so the order is fixed: parameters
 * and states come first, then the default state and the transitions that refer to them. Each
 * reader returns false at the first error and leaves the message in the read context, which
 * carries the place in the file along. Loading by asset name finds and parses the file, runs the
 * reader and hands out the controller only when all of it was read.
 */
#include "engine/anim/AnimatorController.h"

#include <algorithm>

namespace engine {

// The index doubles as the parameter's handle, so it holds only for this controller. Names are
// compared exactly, and -1 means there is none.
int AnimatorController::parameterIndex(std::string_view name) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return int(i);
    return -1;
}

// Same contract as `parameterIndex`. While a file is being read it sees only the states stored so
// far, so references have to be resolved after the whole state list.
int AnimatorController::stateIndex(std::string_view name) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return int(i);
    return -1;
}

namespace {

using PT = AnimatorParamType;

// Makes a misspelt key an error instead of a setting that silently does nothing: "exittime" in a
// transition is refused. `j` has to be an object, which the callers check first, because array
// elements have no keys.
bool checkKeys(const Json& j, std::initializer_list<const char*> known, const char* what, ReadContext& ctx) {
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; }))
            return ctx.at(it.key(), [&] { return ctx.fail(std::string("unknown key of ") + what); });
    return true;
}

bool readParamType(const Json& j, PT& type, ReadContext& ctx) {
    std::string s;
    if (!Codec<std::string>::read(s, j, ctx)) return false;
    if (s == "bool") type = PT::Bool;
    else if (s == "trigger") type = PT::Trigger;
    else if (s == "int") type = PT::Int;
    else if (s == "float") type = PT::Float;
    else return ctx.fail("expected bool, trigger, int or float");
    return true;
}

// Takes the short form "float" or the long form {"type": "float", "default": 1.5}. Without a
// default the parameter keeps the initial value of its struct.
bool readParameter(AnimatorParameter& p, const Json& j, ReadContext& ctx) {
    if (j.is_string()) return readParamType(j, p.type, ctx);
    if (!j.is_object() || !j.contains("type")) return ctx.fail("expected a type name or {\"type\": …, \"default\": …}");
    if (!checkKeys(j, {"type", "default"}, "a parameter", ctx)) return false;
    // The type has to be known before the default, since it picks the reader for the default
    // below.
    if (!ctx.at("type", [&] { return readParamType(j["type"], p.type, ctx); })) return false;
    if (!j.contains("default")) return true;
    return ctx.at("default", [&] {
        const Json& d = j["default"];
        switch (p.type) {
            case PT::Bool: case PT::Trigger: {
                bool b = false;
                if (!Codec<bool>::read(b, d, ctx)) return false;
                // All kinds share one numeric default, so a flag is stored as 1 or 0.
                p.defaultValue = b ? 1 : 0;
                return true;
            }
            case PT::Int: {
                int i = 0;
                if (!Codec<int>::read(i, d, ctx)) return false;
                p.defaultValue = i;
                return true;
            }
            case PT::Float: {
                float f = 0;
                if (!Codec<float>::read(f, d, ctx)) return false;
                p.defaultValue = f;
                return true;
            }
        }
        // `readParamType` yields only the four kinds handled above; this just gives the lambda a
        // result on every path.
        return false;
    });
}

// Needs the controller's parameters to be complete: the kind of the named parameter decides which
// tests are allowed and how the threshold is read.
bool readCondition(AnimatorCondition& c, const Json& j, const AnimatorController& ctl, ReadContext& ctx) {
    using T = AnimatorCondition::Test;
    if (!j.is_object() || !j.contains("param")) return ctx.fail("expected a condition {\"param\": …}");
    if (!checkKeys(j, {"param", "is", "greater", "less", "equals", "notEquals"}, "a condition", ctx)) return false;
    std::string name;
    if (!ctx.at("param", [&] { return Codec<std::string>::read(name, j["param"], ctx); })) return false;
    c.parameter = ctl.parameterIndex(name);
    if (c.parameter < 0) return ctx.at("param", [&] { return ctx.fail("no parameter " + engine::quoted(name)); });
    const PT type = ctl.parameters[size_t(c.parameter)].type;
    // Counts the test keys, so {"param": "hp", "greater": 1, "less": 5} counts 2 and is refused
    // below rather than having one test win silently.
    const int tests = int(j.contains("is")) + int(j.contains("greater")) + int(j.contains("less")) +
                      int(j.contains("equals")) + int(j.contains("notEquals"));
    // A trigger is named without a test and is stored like a bool that has to be true.
    if (type == PT::Trigger) {
        if (tests != 0) return ctx.fail("a trigger condition has no test");
        c.test = T::IsTrue;
        return true;
    }
    if (tests != 1) return ctx.fail("a condition has one test");
    if (type == PT::Bool) {
        if (!j.contains("is")) return ctx.fail("a bool condition tests {\"is\": true} or {\"is\": false}");
        bool b = true;
        if (!ctx.at("is", [&] { return Codec<bool>::read(b, j["is"], ctx); })) return false;
        c.test = b ? T::IsTrue : T::IsFalse;
        return true;
    }
    if (j.contains("is")) return ctx.at("is", [&] { return ctx.fail("\"is\" tests bools; use greater, less, equals"); });
    // Exactly one of the four keys is present by now, so when the first three are missing it can
    // only be "notEquals".
    const char* key = j.contains("greater") ? "greater" : j.contains("less") ? "less" : j.contains("equals") ? "equals" : "notEquals";
    c.test = j.contains("greater") ? T::Greater : j.contains("less") ? T::Less : j.contains("equals") ? T::Equals : T::NotEquals;
    // Exact equality is refused for floats because rounding makes a computed value rarely hit a
    // given number.
    if (type == PT::Float && (c.test == T::Equals || c.test == T::NotEquals))
        return ctx.at(key, [&] { return ctx.fail("float conditions test greater or less"); });
    return ctx.at(key, [&] {
        if (type == PT::Int) {
            int i = 0;
            if (!Codec<int>::read(i, j[key], ctx)) return false;
            c.threshold = i;
        } else {
            float f = 0;
            if (!Codec<float>::read(f, j[key], ctx)) return false;
            c.threshold = f;
        }
        return true;
    });
}

// An unknown name leaves -1 in `index` and returns false, so a caller must stop before using it as
// a position.
bool readStateRef(const Json& j, const AnimatorController& ctl, int& index, ReadContext& ctx) {
    std::string name;
    if (!Codec<std::string>::read(name, j, ctx)) return false;
    index = ctl.stateIndex(name);
    return index >= 0 || ctx.fail("no state " + engine::quoted(name));
}

// Reads one transition and files it under its source state (or any state).
bool readTransition(const Json& j, AnimatorController& ctl, ReadContext& ctx) {
    if (!j.is_object()) return ctx.fail("expected a transition object");
    if (!checkKeys(j, {"from", "to", "conditions", "exitTime", "toSelf"}, "a transition", ctx)) return false;
    if (!j.contains("from") || !j.contains("to")) return ctx.fail("a transition needs \"from\" and \"to\"");
    AnimatorTransition t;
    // Stays -1 only for "*", and that case never uses it as an index below.
    int from = -1;
    // The type test comes first because `get` throws on a value that is not a string. No state can
    // be meant here, as `readState` refuses "*" as a name.
    const bool fromAny = j["from"].is_string() && j["from"].get<std::string>() == "*";
    if (!fromAny && !ctx.at("from", [&] { return readStateRef(j["from"], ctl, from, ctx); })) return false;
    if (!ctx.at("to", [&] { return readStateRef(j["to"], ctl, t.to, ctx); })) return false;
    if (j.contains("conditions")) {
        const Json& list = j["conditions"];
        const bool ok = ctx.at("conditions", [&] {
            if (!list.is_array()) return ctx.fail("expected a list of conditions");
            t.conditions.resize(list.size());
            for (size_t i = 0; i < list.size(); ++i)
                if (!ctx.at(std::to_string(i), [&] { return readCondition(t.conditions[i], list[i], ctl, ctx); }))
                    return false;
            return true;
        });
        if (!ok) return false;
    }
    if (j.contains("exitTime")) {
        if (!ctx.at("exitTime", [&] { return Codec<float>::read(t.exitTime, j["exitTime"], ctx); })) return false;
        // A negative exit time stands for "none" in the check below, so a file may not give one
        // itself.
        if (t.exitTime < 0.f) return ctx.at("exitTime", [&] { return ctx.fail("an exit time is >= 0"); });
    }
    if (j.contains("toSelf") && !ctx.at("toSelf", [&] { return Codec<bool>::read(t.toSelf, j["toSelf"], ctx); }))
        return false;
    // {"from": "a", "to": "b"} alone is refused, since nothing would say when to take it; adding
    // "exitTime": 0 is enough to pass.
    if (t.conditions.empty() && t.exitTime < 0.f) return ctx.fail("a transition needs a condition or an exit time");
    // Appending keeps the file's order within each list, and that order matters: the first
    // transition that holds is the one taken.
    if (fromAny) ctl.fromAnyState.push_back(std::move(t));
    else ctl.states[size_t(from)].transitions.push_back(std::move(t));
    return true;
}

// `clips` is the controller's own "clips" object, or null when it has none. Settings left out keep
// the defaults of the state's struct.
bool readState(AnimatorState& s, const Json& j, const Json* clips, ReadContext& ctx) {
    if (!j.is_object()) return ctx.fail("expected a state object");
    if (!checkKeys(j, {"name", "clip", "speed", "loop"}, "a state", ctx)) return false;
    if (!j.contains("name")) return ctx.fail("a state needs a \"name\"");
    if (!ctx.at("name", [&] { return Codec<std::string>::read(s.name, j["name"], ctx); })) return false;
    // "*" is reserved for transitions from any state.
    if (s.name.empty() || s.name == "*") return ctx.at("name", [&] { return ctx.fail("expected a state name"); });
    if (j.contains("speed")) {
        if (!ctx.at("speed", [&] { return Codec<float>::read(s.speed, j["speed"], ctx); })) return false;
        // Zero is allowed and makes time stand still in the state.
        if (s.speed < 0.f) return ctx.at("speed", [&] { return ctx.fail("a state's speed is >= 0"); });
    }
    if (j.contains("loop") && !ctx.at("loop", [&] { return Codec<bool>::read(s.loop, j["loop"], ctx); })) return false;
    if (!j.contains("clip")) return true;  // a state that plays nothing
    if (j["clip"].is_null())
        return ctx.at("clip", [&] { return ctx.fail("expected a clip name (leave \"clip\" out for a state without one)"); });
    return ctx.at("clip", [&] {
        std::string name;
        if (!Codec<std::string>::read(name, j["clip"], ctx)) return false;
        // The file's own clips come first, so one of them hides an asset of the same name.
        if (clips && clips->contains(name)) {
            // A clip of this file: read it where it stands, so messages point into /clips/<name>.
            auto clip = std::make_shared<AnimationClip>();
            // A context of its own restarts the path: an error reads as /clips/run and not as a
            // place below the state that names the clip. Only the message is carried back.
            ReadContext inner;
            inner.file = ctx.file;
            inner.path = "/clips/" + name;
            if (!AnimationClip::read(*clip, (*clips)[name], inner)) {
                ctx.error = inner.error;
                return false;
            }
            clip->setAssetName(name);
            // The clip is read anew for each state that names it, so two such states hold separate
            // clip objects and `Animator::bind`, which compares pointers, resolves each by itself.
            s.clip = std::move(clip);
            return true;
        }
        std::string error;
        s.clip = Assets::get<AnimationClip>(name, error);
        return s.clip ? true : ctx.fail("no clip " + engine::quoted(name) + " (" + error + ")");
    });
}

}  // namespace

// Expects a fresh controller, because parameters are appended to what is there. After a false
// return it may be partly filled and should be dropped.
bool AnimatorController::read(AnimatorController& c, const Json& j, ReadContext& ctx) {
    if (!j.is_object()) return ctx.fail("expected a controller object");
    c.file = ctx.file;
    if (!checkKeys(j, {"parameters", "states", "transitions", "defaultState", "clips"}, "a controller", ctx)) return false;
    // Only remembered here; a clip is read when a state names it, so an entry that no state uses
    // is not looked into.
    const Json* clips = nullptr;
    if (j.contains("clips")) {
        if (!j["clips"].is_object()) return ctx.at("clips", [&] { return ctx.fail("expected an object of named clips"); });
        clips = &j["clips"];
    }
    if (j.contains("parameters")) {
        const Json& ps = j["parameters"];
        const bool ok = ctx.at("parameters", [&] {
            if (!ps.is_object()) return ctx.fail("expected an object of named parameters");
            // The object's iteration order gives the parameters their indices, which conditions
            // and handles then use.
            for (auto it = ps.begin(); it != ps.end(); ++it) {
                AnimatorParameter p;
                p.name = it.key();
                if (!ctx.at(it.key(), [&] { return readParameter(p, it.value(), ctx); })) return false;
                c.parameters.push_back(std::move(p));
            }
            return true;
        });
        if (!ok) return false;
    }
    if (!j.contains("states")) return ctx.fail("a controller needs \"states\"");
    const bool statesOk = ctx.at("states", [&] {
        const Json& list = j["states"];
        // An empty list is refused, so a controller that was read has at least one state to start
        // in.
        if (!list.is_array() || list.empty()) return ctx.fail("expected a list of states");
        c.states.resize(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            if (!ctx.at(std::to_string(i), [&] { return readState(c.states[i], list[i], clips, ctx); })) return false;
            // Compares with the states before it, so the later one is reported: for idle, run,
            // idle the error points at entry 2. Unique names keep every reference to a state
            // unambiguous.
            for (size_t k = 0; k < i; ++k)
                if (c.states[k].name == c.states[i].name)
                    return ctx.at(std::to_string(i), [&] { return ctx.fail("a second state " + engine::quoted(c.states[i].name)); });
        }
        return true;
    });
    if (!statesOk) return false;
    // Without the key, `defaultState` keeps its initial value.
    if (j.contains("defaultState") &&
        !ctx.at("defaultState", [&] { return readStateRef(j["defaultState"], c, c.defaultState, ctx); }))
        return false;
    if (j.contains("transitions")) {
        const Json& list = j["transitions"];
        const bool ok = ctx.at("transitions", [&] {
            if (!list.is_array()) return ctx.fail("expected a list of transitions");
            for (size_t i = 0; i < list.size(); ++i)
                if (!ctx.at(std::to_string(i), [&] { return readTransition(list[i], c, ctx); })) return false;
            return true;
        });
        if (!ok) return false;
    }
    return true;
}

// Returns null and fills `error` when the file is not found, cannot be parsed or does not describe
// a valid controller.
std::shared_ptr<AnimatorController> AnimatorController::loadAsset(std::string_view name, std::string& error) {
    std::filesystem::path file;
    if (!contentFile("anim", name, ".json", file, error)) return nullptr;
    Json j;
    if (!readJsonFile(file, j, error)) return nullptr;
    auto c = std::make_shared<AnimatorController>();
    ReadContext ctx;
    // This name ends up in the controller's `file`, in error messages and in the context of the
    // clips read from this file.
    ctx.file = contentRelative(file);
    if (!read(*c, j, ctx)) {
        error = ctx.error;
        // The half-read controller is released here, so no caller gets to see it.
        return nullptr;
    }
    return c;
}

}  // namespace engine
