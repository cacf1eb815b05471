#pragma once
// The optional argument of an operation invoked by name (UI bindings, animation events).

#include <string>
#include <variant>

namespace engine {

using OpArg = std::variant<std::monostate, int, float, bool, std::string>;

}  // namespace engine
