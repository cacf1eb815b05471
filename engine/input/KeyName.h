#pragma once
// A key of the keyboard, named as content and game code name it: "a" … "z", "0" … "9", "space",
// "return", "escape", "tab", "backspace", "delete", "insert", "home", "end", "page up",
// "page down", "up", "down", "left", "right", "f1" … "f12", "left shift", "right shift",
// "left ctrl", "right ctrl", "left alt", "right alt", the punctuation keys "-", "=", "[", "]",
// ";", "'", ",", ".", "/", "\\", "`", and the either-side keys "shift", "ctrl" and "alt".
//
// A KeyName only ever holds a known key: `parse` refuses other names, and so does its codec,
// with an error naming the file and the JSON path.

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Fields.h"

namespace engine {

class KeyName {
public:
    KeyName() = default;  ///< no key (reads as never pressed)

    /// The key of that name, or nothing when no key has it.
    static std::optional<KeyName> parse(std::string_view name);
    /// The key by its index in the key table; none when out of range.
    static KeyName fromId(int id);
    static int count();  ///< number of keys in the table

    bool valid() const { return id_ >= 0; }
    int  id() const { return id_; }         ///< [Limit: -1 … count() - 1] -1 for no key
    const std::string& name() const;       ///< "" for no key
    /// For "shift", "ctrl" and "alt": the left and right keys it stands for; else itself twice.
    std::pair<KeyName, KeyName> sides() const;
    bool isEitherSide() const;

    bool operator==(const KeyName&) const = default;

private:
    explicit KeyName(int id) : id_(id) {}
    int id_ = -1;
};

/// A key name in content: a string naming a known key, or null for no key.
template <> struct Codec<KeyName> {
    static bool read(KeyName& v, const Json& j, ReadContext& ctx);
    static Json write(const KeyName& v, WriteContext&) { return v.valid() ? Json(v.name()) : Json(nullptr); }
    static void copy(KeyName& d, const KeyName& s, const CopyMap&) { d = s; }
};

}  // namespace engine
