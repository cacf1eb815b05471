#pragma once
// The behaviour of every fighting unit of both armies: picks an opponent, walks to it on the
// navigation mesh, drains its lives while within reach, shows its health bar once hurt, and
// dies into a ragdoll. Without opponents it wanders in the scene's walk area.

#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/nav/NavAgent.h"
#include "engine/render/ParticleSystem.h"
#include "battle/WalkArea.h"

namespace game {

class TargetIndex;

class Unit final : public engine::Behaviour {
public:
    float lives = 10.f;                 ///< current lives, drained by attackers
    float damage = 1.f;                 ///< [Unit: lives/s] taken from the target while within reach
    std::string attackTag = "Enemy";    ///< tag of the opposing army
    engine::Ref<engine::Object> ragdoll;  ///< template spawned in the unit's place when it dies
    std::shared_ptr<engine::AudioClip> attackAudio;
    std::shared_ptr<engine::AudioClip> runAudio;
    engine::Ref<engine::Object> currentTarget;  ///< the opponent chased or attacked
    bool spread = false;                ///< use the spreading target search

    void onStart() override;
    void onPhysicsTick() override;

    engine::Object* findCurrentTarget();
    bool canAttack(const engine::Object& target);
    void walkRandomly();
    glm::vec3 getRandomPosition(const WalkArea& area);
    engine::Routine die();

    bool isDead() const { return dead; }
    bool isArcher() const;  ///< carries an Archer behaviour
    float startingLives() const { return startLives; }

    static void describe(engine::Fields<Unit>& f);

private:
    std::pair<std::string, std::string> fieldProblem() const override;
    void setAttacking(bool on);
    bool attacking() const;
    void switchClip(const std::shared_ptr<engine::AudioClip>& clip);
    void faceCamera(const glm::vec3& position);
    TargetIndex& targets();
    Unit* targetUnit(engine::Object& target);

    engine::Ref<engine::NavAgent> agent;
    engine::Ref<engine::Object> health;
    engine::Ref<engine::Object> healthbar;
    float startLives = 0.f;
    float defaultStoppingDistance = 0.f;
    engine::Ref<engine::Animator> animator;
    int attackingId = -1;  ///< the animator's "Attacking" parameter
    mutable bool archer = false;
    mutable size_t archerCheckedAt = SIZE_MAX;  ///< component count when `archer` was worked out
    engine::Ref<engine::AudioSource> source;
    glm::vec3 randomTarget{0.f};
    engine::Ref<WalkArea> area;
    engine::Ref<engine::ParticleSystem> dustEffect;
    int maxAlliesPerEnemy = 1;
    bool dead = false;
    // The health bar's turn is worked out from places only: while these still hold, it would
    // write the same rotation again.
    uint64_t barFacedVersion = UINT64_MAX;  ///< the health bar's version after its last turn
    glm::vec3 barFacedEye{0.f};             ///< the camera's place then
    TargetIndex* index = nullptr;           ///< the engine's, from the start step
    engine::Ref<Unit> targetsUnit;          ///< the Unit of `targetsUnitOf`, found once per target
    const engine::Object* targetsUnitOf = nullptr;
};

}  // namespace game
