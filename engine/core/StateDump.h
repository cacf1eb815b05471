#pragma once
// A JSON picture of the running world, for tools and tests: every running object (name, tag,
// active flag, world position, the registered fields of its behaviours) in creation order,
// and the log. Callers add sections of their own (the app adds the preference store).

#include "engine/core/Fields.h"

namespace engine {

class Engine;

Json dumpObjects(const Engine& engine);
Json dumpLog();

}  // namespace engine
