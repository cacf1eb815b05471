#pragma once
// The ranged attacker's behaviour, beside the unit's `Unit`. It makes the attack visible: near
// the end of each cycle of the attack clip it fires an arrow from its spawner, launched with a
// force that grows with the distance and the height of the target, and it shows the arrow prop
// in the hand during the draw. The arrows do no harm; the `Unit` drains lives as every unit does.
// Its presence also changes how a unit searches and counts: archers never spread and are never
// counted as melee attackers.

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "engine/anim/Animator.h"

namespace game {

class Archer final : public engine::Behaviour {
public:
    engine::Ref<engine::Object> arrow;           ///< template of the projectile (rigid body, collider, `Arrow`)
    engine::Ref<engine::Object> arrowSpawner;    ///< where arrows appear (world position and rotation)
    engine::Ref<engine::Object> animationArrow;  ///< the arrow prop held during the draw

    static constexpr float drawStart = 0.25f;    ///< the prop shows for drawStart < f < loose
    static constexpr float loose = 0.95f;        ///< a cycle fires at f >= loose
    static constexpr float reload = 0.5f;        ///< [Unit: s] the least time between two shots
    static constexpr float upPerMetre = 12.f;    ///< [Unit: N/m] upward force per metre of distance
    static constexpr float upPerRise = 45.f;     ///< [Unit: N/m] upward force per metre the target stands higher
    static constexpr float forwardPerMetre = 55.f;  ///< [Unit: N/m] forward force per metre of distance

    void onStart() override;
    void onFrame() override;
    void onLateFrame() override;

    /// The launch force in the archer's own axes for a target `distance` away that stands
    /// `rise` higher: (0, 12 d + 45 rise, 55 d).
    static glm::vec3 localForce(float distance, float rise);

    bool isShooting() const { return shooting; }
    bool waitingForForce() const { return addArrowForce; }
    engine::Object* lastArrow() const { return newArrow.get(); }
    float lastShotDistance() const { return shootingForce; }  ///< [Unit: m]

    static void describe(engine::Fields<Archer>& f);

private:
    engine::Routine shoot();

    bool shooting = false;
    bool addArrowForce = false;
    engine::Ref<engine::Object> newArrow;
    float shootingForce = 0.f;
    engine::Ref<engine::Animator> animator;
};

}  // namespace game
