// CharacterPlacement: freezing units (inert, no contacts, no health bar, no idle effects) and
// waking them at battle start. The only way units of either army are made inert and started.

#include "placement/CharacterPlacement.h"

namespace game {

void CharacterPlacement::disableUnit(engine::Object& unit) { freezer_.freeze(unit, levelData && levelData->spreadUnits); }

void CharacterPlacement::enableUnit(engine::Object& unit) { freezer_.wake(unit); }

}  // namespace game
