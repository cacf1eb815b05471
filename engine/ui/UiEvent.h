#pragma once
// The listeners of a control's event (a button's click, a slider's new value).
//
// Content binds listeners to named operations of components, with an optional fixed argument:
//   "onClick": [{"target": "Panel/Tabs", "component": "CharacterPlacement",
//                "op": "switchPanelContent", "arg": true}]
// Without "arg", an event that carries a value (a toggle's bool, a dropdown's index, a
// slider's value) passes it on. Code adds std::function listeners. Content listeners are
// called first, in order, then code listeners in the order they were added. Copies of a
// template keep its content listeners (pointing at the copy's own objects), not code ones.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/core/Operation.h"
#include "engine/core/Ref.h"

namespace engine {

/// A content listener: a named operation of a component of a target object.
struct UiBinding {
    Ref<Object> target;
    std::string component;  ///< registered type name
    std::string op;         ///< named operation of that type
    OpArg       arg;        ///< the fixed argument, if `hasArg`
    bool        hasArg = false;

    /// Calls the operation with the fixed argument, else with `value`; error line when the
    /// target or its component is gone.
    void call(const OpArg& value) const;
};

template <> struct Codec<UiBinding> {
    static bool read(UiBinding& v, const Json& j, ReadContext& ctx);
    static Json write(const UiBinding& v, WriteContext& w);
    static void copy(UiBinding& d, const UiBinding& s, const CopyMap& m);
};

template <class... A>
class UiEvent {
    static_assert(sizeof...(A) <= 1, "a UI event carries at most one value");

public:
    using Listener = std::function<void(A...)>;

    std::vector<UiBinding> bindings;  ///< from content

    /// Adds a code listener; the id removes it again.
    int  addListener(Listener listener) {
        listeners_.emplace_back(nextId_, std::move(listener));
        return nextId_++;
    }
    void removeListener(int id) {
        std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
    }
    void   removeAllListeners() { listeners_.clear(); }  ///< code listeners only
    size_t listenerCount() const { return bindings.size() + listeners_.size(); }

    /// Calls every listener. Listeners added or removed meanwhile take effect next time.
    void invoke(A... value) const {
        const auto contentListeners = bindings;
        const auto codeListeners = listeners_;
        OpArg arg;
        if constexpr (sizeof...(A) == 1) arg = OpArg(value...);
        for (const UiBinding& b : contentListeners) b.call(arg);
        for (const auto& [id, fn] : codeListeners) fn(value...);
    }

private:
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
};

/// A list of bindings (a single binding object is read as a list of one); null is none.
template <class... A> struct Codec<UiEvent<A...>> {
    static bool read(UiEvent<A...>& v, const Json& j, ReadContext& ctx) {
        v.bindings.clear();
        if (j.is_null()) return true;
        if (j.is_object()) {
            v.bindings.emplace_back();
            return Codec<UiBinding>::read(v.bindings.back(), j, ctx);
        }
        return Codec<std::vector<UiBinding>>::read(v.bindings, j, ctx);
    }
    static Json write(const UiEvent<A...>& v, WriteContext& w) { return Codec<std::vector<UiBinding>>::write(v.bindings, w); }
    static void copy(UiEvent<A...>& d, const UiEvent<A...>& s, const CopyMap& m) {
        Codec<std::vector<UiBinding>>::copy(d.bindings, s.bindings, m);
    }
};

}  // namespace engine
