#include "battle/Unit.h"

#include <limits>

#include "battle/Archer.h"
#include "battle/TargetIndex.h"
#include "battle/WalkArea.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Workers.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Slider.h"

namespace game {

void Unit::describe(engine::Fields<Unit>& f) {
    f.field("lives", &Unit::lives).field("damage", &Unit::damage).field("attackTag", &Unit::attackTag);
    f.field("ragdoll", &Unit::ragdoll).field("attackAudio", &Unit::attackAudio).field("runAudio", &Unit::runAudio);
    f.field("currentTarget", &Unit::currentTarget).field("spread", &Unit::spread);
}

namespace {
// The index counts melee attackers per opponent; it learns how to enumerate units once.
void teachTargetIndex() {
    TargetIndex& index = TargetIndex::get();
    index.setAttackerScan([](std::vector<TargetIndex::AttackerRecord>& out) {
        // Every unit is read (its target, its object), each scattered in memory: on the workers,
        // each unit into its own slot. Only units with a target count; the archer test (which
        // keeps its answer in the unit) is skipped for the others.
        const std::vector<Unit*> units = engine::Engine::get().findObjectsOfType<Unit>();
        const size_t first = out.size();
        out.resize(first + units.size());
        engine::Workers::forChunks(units.size(), 256, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                if (i + 8 < end) __builtin_prefetch(units[i + 8]);
                Unit& u = *units[i];
                TargetIndex::AttackerRecord& r = out[first + i];
                r.attacker = &u.object();
                r.target = u.currentTarget.get();
                if (!r.target) continue;
                r.melee = !u.isArcher();
                r.active = r.attacker->activeInHierarchy();
                r.tag = &r.attacker->tag();
            }
        });
    });
    // Those without a target search in this tick; their nearest opponents are gathered on the workers.
    index.setSearcherScan([](std::vector<TargetIndex::Searcher>& out) {
        for (Unit* u : engine::Engine::get().findObjectsOfType<Unit>())
            if (!u->currentTarget) out.push_back({&u->attackTag, u->transform().position()});
    });
}
}  // namespace

// Asked for every unit whenever the index recounts attackers: the search over the object's
// components (a cast each) is done once per component list.
bool Unit::isArcher() const {
    const size_t components = object().components().size();
    if (archerCheckedAt != components) {
        archer = object().get<Archer>() != nullptr;
        archerCheckedAt = components;
    }
    return archer;
}

void Unit::onStart() {
    if (object().get<Archer>() || object().compareTag("Enemy")) spread = false;
    source = object().get<engine::AudioSource>();
    maxAlliesPerEnemy = 1;
    agent = object().get<engine::NavAgent>();
    animator = object().get<engine::Animator>();
    attackingId = animator ? animator->parameterId("Attacking") : -1;
    health = object().findChild("Health");
    healthbar = health ? health->findChild("Healthbar") : nullptr;
    if (health) health->setActive(false);
    if (healthbar)
        if (auto* slider = healthbar->get<engine::Slider>()) slider->setMaxValue(lives);
    startLives = lives;
    defaultStoppingDistance = agent ? agent->stoppingDistance : 0.f;
    if (engine::Object* dust = object().findChild("dust")) dustEffect = dust->get<engine::ParticleSystem>();
    area = engine::Engine::get().findObjectOfType<WalkArea>();
    index = &TargetIndex::get();
    teachTargetIndex();
}

// The engine's index, kept from the start step: a module is found by a walk over the engine's
// modules, and a unit asks for it several times a tick.
TargetIndex& Unit::targets() { return index ? *index : TargetIndex::get(); }

// By handle: these run every tick of every unit. Without the parameter, the named call reports it.
bool Unit::attacking() const {
    return animator && (attackingId >= 0 ? animator->getBool(attackingId) : animator->getBool("Attacking"));
}

void Unit::setAttacking(bool on) {
    if (!animator) return;
    if (attackingId >= 0) animator->setBool(attackingId, on);
    else animator->setBool("Attacking", on);
}

void Unit::switchClip(const std::shared_ptr<engine::AudioClip>& clip) {
    if (!source || source->clip == clip) return;
    source->clip = clip;
    source->play();
}

// The Unit on the target, looked up once per target: the component list is only searched again
// when the target changed or that Unit has gone.
Unit* Unit::targetUnit(engine::Object& target) {
    if (targetsUnitOf != &target || !targetsUnit) {
        targetsUnit = target.get<Unit>();
        targetsUnitOf = targetsUnit ? &target : nullptr;
    }
    return targetsUnit.get();
}

// The health bar turns to face away from the camera like a billboard. The turn depends only on
// the bar's place and its parents' (its transform's version) and on the camera's place.
void Unit::faceCamera(const glm::vec3& position) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return;
    const glm::vec3 eye = cam->transform().position();
    engine::Transform& bar = health->transform();
    if (bar.version() == barFacedVersion && eye == barFacedEye) return;
    const uint64_t before = engine::Transform::latestVersion();
    bar.lookAt(2.f * position - eye);
    targets().turnedOnly(*health, before);
    barFacedVersion = bar.version();
    barFacedEye = eye;
}

void Unit::onPhysicsTick() {
    engine::Engine& eng = engine::Engine::get();
    const glm::vec3 position = transform().position();

    // Health bar: shown once hurt, facing the camera.
    if (lives != startLives && health) {
        if (!health->activeSelf()) health->setActive(true);
        faceCamera(position);
        if (healthbar)
            if (auto* slider = healthbar->get<engine::Slider>()) slider->setValue(lives);
    }

    if (!currentTarget && eng.findWithTag(attackTag)) {
        currentTarget = findCurrentTarget();
        if (currentTarget)
            targets().targetTaken(object().tag(), *currentTarget, !isArcher());
    }

    if (lives < 1.f && !dead) startRoutine(die());

    if (dustEffect) {
        if (!attacking() && !dustEffect->isPlaying()) dustEffect->play();
        if (dustEffect && dustEffect->isPlaying() && attacking()) dustEffect->stop();
    }

    if (!currentTarget) {
        walkRandomly();
        return;
    }

    if (!agent) return;
    if (agent->stoppingDistance != defaultStoppingDistance) agent->stoppingDistance = defaultStoppingDistance;
    const glm::vec3 targetPosition = currentTarget->transform().position();
    agent->isStopped = false;
    agent->setDestination(targetPosition);

    if (glm::distance(targetPosition, position) <= agent->stoppingDistance) {
        // Turned every tick, even when it would write the same rotation: the physics sync
        // takes the change as a move of the unit's collider, and that order of updates counts.
        const uint64_t before = engine::Transform::latestVersion();
        transform().lookAt({targetPosition.x, position.y, targetPosition.z});
        targets().turnedOnly(object(), before);
        setAttacking(true);
        switchClip(attackAudio);
        if (Unit* target = targetUnit(*currentTarget)) target->lives -= engine::Time::physicsStep * damage;
    }
    if (attacking() && glm::distance(currentTarget->transform().position(), transform().position()) > agent->stoppingDistance) {
        setAttacking(false);
        switchClip(runAudio);
    }
}

engine::Object* Unit::findCurrentTarget() {
    TargetIndex& index = targets();
    const glm::vec3 from = transform().position();
    if (!spread) return index.nearest(attackTag, from);
    engine::Object* target = index.spreadingTarget(attackTag, from, object().tag(), maxAlliesPerEnemy);
    if (!target) engine::logError("Infinite loop");
    return target;
}

bool Unit::canAttack(const engine::Object& target) {
    return targets().attackers(object().tag(), target) < maxAlliesPerEnemy;
}

void Unit::walkRandomly() {
    if (!area || !agent) return;
    if (agent->stoppingDistance > 2.f) agent->stoppingDistance = 2.f;
    if (randomTarget == glm::vec3(0.f) || glm::distance(transform().position(), randomTarget) < 3.f)
        randomTarget = getRandomPosition(*area);
    if (randomTarget == glm::vec3(0.f)) return;
    if (attacking()) {
        setAttacking(false);
        switchClip(runAudio);
    }
    agent->isStopped = false;
    agent->setDestination(randomTarget);
}

glm::vec3 Unit::getRandomPosition(const WalkArea& w) {
    const glm::vec3 c = w.center, s = w.area;
    const float rx = engine::random().range(-s.x / 2.f, s.x / 2.f);
    const float rz = engine::random().range(-s.z / 2.f, s.z / 2.f);
    const glm::vec3 origin(c.x + rx, c.y + s.y / 2.f, c.z + rz);
    engine::RaycastHit hit;
    if (engine::Physics::raycast({origin, {0, -1, 0}}, hit, s.y)) return hit.point;
    return glm::vec3(0.f);
}

std::pair<std::string, std::string> Unit::fieldProblem() const {
    // A ragdoll that is a unit (the unit's own template, say) would rise and die again for ever.
    if (ragdoll && ragdoll->get<Unit>())
        return {"ragdoll", "the ragdoll " + engine::quoted(ragdoll->name()) + " is a unit itself"};
    return {};
}

engine::Routine Unit::die() {
    dead = true;
    if (ragdoll) engine::instantiate(*ragdoll, transform().position(), transform().rotation());
    co_await engine::endOfFrame();
    engine::destroy(object());
}

}  // namespace game
