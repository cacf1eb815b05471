#pragma once
// Freezing and waking units: a frozen unit is inert (no steering, no combat, no contacts, no
// health bar, no idle effects) until it is woken, which starts it as if it had just been
// placed. The placement behaviour and the sandbox both freeze units through this.

#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace game {

class UnitFreezer {
public:
    /// Makes `unit` inert; `spread` is its target search for when it wakes.
    void freeze(engine::Object& unit, bool spread);
    /// Starts a frozen unit: steering, combat, contacts, its run sound, its health bar and the
    /// effects that freezing switched off.
    void wake(engine::Object& unit);

private:
    /// Per frozen unit, the particle objects that freezing switched off.
    struct FrozenEffects {
        engine::Ref<engine::Object> unit;
        std::vector<engine::Ref<engine::Object>> effects;
    };
    std::unordered_map<const engine::Object*, FrozenEffects> frozenEffects_;
};

}  // namespace game
