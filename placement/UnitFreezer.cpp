/*
 * Switches a unit's parts off in freeze and on again in wake, passing over parts the unit lacks.
 * The two are tied by frozenEffects_: freeze notes there which particle objects it switched off,
 * and wake brings back just those effects and then drops the entry.
 */
#include "placement/UnitFreezer.h"

#include "battle/Archer.h"
#include "battle/Unit.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Collider.h"
#include "engine/render/ParticleSystem.h"

namespace game {

void UnitFreezer::freeze(engine::Object& unit, bool spread) {
    if (auto* agent = unit.get<engine::NavAgent>()) agent->setEnabled(false);
    if (auto* u = unit.get<Unit>()) {
        u->spread = spread;
        u->setEnabled(false);
    }
    if (auto* collider = unit.get<engine::Collider>()) collider->setEnabled(false);
    if (auto* archer = unit.get<Archer>()) archer->setEnabled(false);
    if (engine::Object* health = unit.findChild("Health")) health->setActive(false);
    FrozenEffects& frozen = frozenEffects_[&unit];
    frozen.unit = &unit;
    for (auto* effect : unit.getInChildren<engine::ParticleSystem>()) {
        // Noted before it is switched off, and held as a Ref, so that wake can skip an effect
        // destroyed in the meantime.
        frozen.effects.push_back(engine::Ref<engine::Object>(effect->object()));
        effect->object().setActive(false);
    }
    for (auto* animator : unit.getInChildren<engine::Animator>(true)) animator->setBool("Start", false);
}

void UnitFreezer::wake(engine::Object& unit) {
    if (auto* agent = unit.get<engine::NavAgent>()) agent->setEnabled(true);
    if (auto* u = unit.get<Unit>()) u->setEnabled(true);
    if (auto* collider = unit.get<engine::Collider>()) collider->setEnabled(true);
    if (auto* source = unit.get<engine::AudioSource>()) source->play();
    if (auto* archer = unit.get<Archer>()) archer->setEnabled(true);
    if (engine::Object* health = unit.findChild("Health")) health->setActive(true);
    if (auto it = frozenEffects_.find(&unit); it != frozenEffects_.end()) {
        // The map is keyed by address, which a later object may come to reuse, so the stored Ref
        // must still lead to this very unit before its effects are touched.
        if (it->second.unit.get() == &unit)
            for (auto& effect : it->second.effects)
                if (effect) effect->setActive(true);
        frozenEffects_.erase(it);
    }
    for (auto* animator : unit.getInChildren<engine::Animator>(true)) animator->setBool("Start", true);
}

}  // namespace game
