#pragma once

namespace app {

/// Registers every component and resource type of the engine and the game.
void registerAllTypes();

}  // namespace app
