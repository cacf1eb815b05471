/*
 * Keeps the one table of known keys and converts between a key's name and its id, which is its
 * position in that table. The table is built on first use and stays constant afterwards, so an id
 * means the same key for the whole run. Parsing, name lookup, range checks and the JSON codec all
 * go through it.
 */
#include "engine/input/KeyName.h"

#include <unordered_map>
#include <vector>

namespace engine {
namespace {

struct KeyTable {
    std::vector<std::string> names;
    std::unordered_map<std::string, int> byName;
    int shift = -1, ctrl = -1, alt = -1;

    // The id is the size before the push, so the first name gets 0. The map entry is made first
    // because the move leaves `name` unusable.
    int add(std::string name) {
        const int id = int(names.size());
        byName.emplace(name, id);
        names.push_back(std::move(name));
        return id;
    }

    KeyTable() {
        for (char c = 'a'; c <= 'z'; ++c) add(std::string(1, c));
        for (char c = '0'; c <= '9'; ++c) add(std::string(1, c));
        for (const char* n : {"space", "return", "escape", "tab", "backspace", "delete", "insert", "home", "end",
                              "page up", "page down", "up", "down", "left", "right"})
            add(n);
        // The function keys must stay consecutive: SdlInput.cpp finds F2 to F12 by adding an
        // offset to the id of "f1".
        for (int i = 1; i <= 12; ++i) {
            std::string name = "f";  // (built in two steps: g++ 12 warns falsely on "f" + to_string)
            name += std::to_string(i);
            add(std::move(name));
        }
        for (const char* n : {"left shift", "right shift", "left ctrl", "right ctrl", "left alt", "right alt"}) add(n);
        for (const char* n : {"-", "=", "[", "]", ";", "'", ",", ".", "/", "\\", "`"}) add(n);
        shift = add("shift");
        ctrl = add("ctrl");
        alt = add("alt");
    }
};

const KeyTable& table() {
    static const KeyTable t;
    return t;
}

}  // namespace

std::optional<KeyName> KeyName::parse(std::string_view name) {
    const auto& t = table();
    auto it = t.byName.find(std::string(name));
    if (it == t.byName.end()) return std::nullopt;
    return KeyName(it->second);
}

KeyName KeyName::fromId(int id) { return id >= 0 && id < count() ? KeyName(id) : KeyName(); }

int KeyName::count() { return int(table().names.size()); }

const std::string& KeyName::name() const {
    static const std::string none;
    return valid() ? table().names[size_t(id_)] : none;
}

bool KeyName::isEitherSide() const {
    const auto& t = table();
    return valid() && (id_ == t.shift || id_ == t.ctrl || id_ == t.alt);
}

// Dereferencing the parse result relies on the table holding all six sided names. No key has id
// -1, which matches none of the three, so it comes back twice.
std::pair<KeyName, KeyName> KeyName::sides() const {
    const auto& t = table();
    auto key = [](const char* n) { return *parse(n); };
    if (id_ == t.shift) return {key("left shift"), key("right shift")};
    if (id_ == t.ctrl) return {key("left ctrl"), key("right ctrl")};
    if (id_ == t.alt) return {key("left alt"), key("right alt")};
    return {*this, *this};
}

// On failure `v` keeps its earlier value.
bool Codec<KeyName>::read(KeyName& v, const Json& j, ReadContext& ctx) {
    if (j.is_null()) { v = KeyName(); return true; }
    if (!j.is_string()) return ctx.fail("expected the name of a key");
    auto key = KeyName::parse(j.get<std::string>());
    if (!key) return ctx.fail("unknown key " + engine::quoted(j.get<std::string>()));
    v = *key;
    return true;
}

}  // namespace engine
