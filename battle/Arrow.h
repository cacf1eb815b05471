#pragma once
// A fired arrow. It sticks in the first unit of the other army that it touches (stops, turns
// kinematic and rides on that unit, so it goes when the unit goes), vanishes on touching the
// battle ground, flies on through its own army, and removes itself 5 s after its start step.
// While it flies it points along its velocity, so it reads as an arrow in flight.

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"

namespace game {

class Arrow final : public engine::Behaviour {
public:
    engine::Ref<engine::Object> arrowOwner;  ///< the archer that fired it (set by the archer)
    engine::Ref<engine::Object> splinters;   ///< optional debris template spawned where it sticks

    static constexpr float lifetime = 5.f;   ///< [Unit: s] from the start step to its removal

    void onStart() override;
    void onLateFrame() override;
    void onTriggerEnter(engine::Collider& other) override;

    bool isStuck() const { return stuck; }
    const std::string& ownerTag() const { return archerTag; }

    static void describe(engine::Fields<Arrow>& f);

private:
    std::string archerTag;
    bool stuck = false;
};

}  // namespace game
