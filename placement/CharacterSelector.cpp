/*
 * Turns a click on a troop button into an index parsed from its whole name and selects that troop;
 * a name such as "3b" or an absent placement behaviour makes the click do nothing.
 */
#include "placement/CharacterSelector.h"

#include <charconv>

#include "engine/core/Engine.h"
#include "placement/CharacterPlacement.h"

namespace game {

void CharacterSelector::onStart() { characterPlacer = engine::Engine::get().findObjectOfType<CharacterPlacement>(); }

void CharacterSelector::Select() {
    if (!characterPlacer) return;
    const std::string& name = object().name();
    int index = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), index);
    if (ec != std::errc() || end != name.data() + name.size()) return;  // not a troop button
    characterPlacer->selectTroop(index);
}

}  // namespace game
