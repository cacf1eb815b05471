// The enemy army and unit combat.

#include "LevelFixture.h"
#include "engine/nav/NavAgent.h"
#include "engine/ui/Slider.h"
#include "battle/TargetIndex.h"
#include "battle/WalkArea.h"
#include "engine/render/ParticleSystem.h"

using game::Unit;

namespace {
constexpr float step = engine::Time::physicsStep;
}

// Each test starts on a freshly loaded level whose enemy army has yet to spawn. Tests that need an
// exact cast call removeEnemyArmy() first and then place their own units with awake().
struct Combat : LevelFixture {
    void SetUp() override { load(); }
    /// A woken unit of a template at a position (the enemy army's units are removed first).
    engine::Object& awake(const char* templateName, glm::vec3 at) {
        engine::Object& o = engine::instantiate(*eng->templateByName(templateName), at, glm::quat(1, 0, 0, 0));
        // Freezing before waking matters: the level's spread setting is copied into a unit when it
        // is frozen, so a unit that was only woken would miss it.
        placement().disableUnit(o);
        placement().enableUnit(o);
        return o;
    }
    // The second of waiting lets the army finish spawning, since its units come 0.1 s apart;
    // removed any sooner, a late one could still join the test. Call this before placing enemies,
    // because it destroys whatever carries the "Enemy" tag.
    void removeEnemyArmy() {
        seconds(1.f);
        for (engine::Object* e : eng->findAllWithTag("Enemy")) eng->destroyNow(*e);
    }
};

TEST_F(Combat, TheArmySpawnsInListOrderOnePerFrameAtMostFacingPlusXWhateverItsOwnRotation) {
    // The level again, with the army turned before its start step.
    ASSERT_TRUE(eng->loadSceneNow("Field"));
    // The turn has to come before the first frame, which already spawns a unit. The 30 degrees
    // must show up neither in the places nor in the facing checked below.
    eng->findObjectOfType<game::EnemyArmy>()->transform().setEulerAngles({0, 30, 0});
    frames(1);
    // Frame 1 spawned the first; spawnDelay 0.1 s: the next comes six frames later, the empty
    // cell between them costing no wait.
    game::EnemyArmy* army = eng->findObjectOfType<game::EnemyArmy>();
    ASSERT_EQ(army->spawnedEnemies.size(), 1u);
    // Six frames make 0.1 s, so a frame lasts 1/60 s. Five frames after the first spawn only about
    // 0.083 s have passed and the count must still be 1.
    frames(5);
    EXPECT_EQ(army->spawnedEnemies.size(), 1u);
    frames(1);
    EXPECT_EQ(army->spawnedEnemies.size(), 2u) << "0.1 s after the first";
    seconds(1.f);
    ASSERT_EQ(army->spawnedEnemies.size(), 2u) << "two units, two empty cells";
    // N = 2, P = (-10, 3, 0): list entries 0 and 2 stand above (-8, 2) and (-10, 2).
    const glm::vec3 a = army->spawnedEnemies[0]->transform().position();
    const glm::vec3 b = army->spawnedEnemies[1]->transform().position();
    // Relative to P the two offsets are (+2, +2) and (0, +2) in x and z: going from entry 0 to
    // entry 2, one full row of N = 2, moves 2 back in x and leaves z alone.
    EXPECT_NEAR(a.x, -8.f, 1e-4f);
    EXPECT_NEAR(a.z, 2.f, 1e-4f);
    EXPECT_NEAR(a.y, 0.f, 1e-4f) << "on the ground, whatever the army's height";
    EXPECT_NEAR(b.x, -10.f, 1e-4f);
    EXPECT_NEAR(b.z, 2.f, 1e-4f);
    for (const auto& e : army->spawnedEnemies) {
        const glm::vec3 f = e->transform().forward();
        // Forward has length 1, so x = 1 leaves nothing for y and z and one component checks the
        // whole direction. With the army's 30 degrees applied, x would be about 0.866.
        EXPECT_NEAR(f.x, 1.f, 1e-4f);
        EXPECT_FALSE(e->get<Unit>()->enabled()) << "frozen as it comes";
    }
    EXPECT_TRUE(army->finishedSpawning());

    // The battle wakes them in list order: their sounds start in that order.
    army->spawnedEnemies[0]->setName("First");
    army->spawnedEnemies[1]->setName("Second");
    army->startEnemies();
    std::vector<std::string> woken;
    for (const auto& s : engine::AudioSystem::get().nullDevice()->started())
        if (!s.oneShot && (s.source == "First" || s.source == "Second")) woken.push_back(s.source);
    EXPECT_EQ(woken, (std::vector<std::string>{"First", "Second"}));
}

TEST_F(Combat, ReachAtExactlyTheStoppingDistanceDrainsDamageTimesTheStep) {
    removeEnemyArmy();
    engine::Object& knight = awake("Knight Sword", {0, 0, 0});
    engine::Object& enemy = awake("Enemy Sword", {1.5f, 0, 0});
    frames(1);  // start steps
    Unit& k = *knight.get<Unit>();
    Unit& e = *enemy.get<Unit>();
    // The start frame may have moved the units, so they are put back exactly 1.5 apart, the
    // sword's stopping distance. The lives are read only after that, which keeps any earlier loss
    // out of the measured drain.
    knight.transform().setPosition({0, 0, 0});
    enemy.transform().setPosition({1.5f, 0, 0});
    const float before = e.lives;
    eng->runFrame(step);  // exactly one physics tick
    EXPECT_EQ(k.currentTarget.get(), &enemy);
    EXPECT_TRUE(knight.get<engine::Animator>()->getBool("Attacking")) << "the test is ≤";
    EXPECT_NEAR(before - e.lives, step * k.damage, 1e-5f);
    auto* source = knight.get<engine::AudioSource>();
    EXPECT_EQ(source->clip, k.attackAudio);
    auto* dust = knight.findChild("dust")->get<engine::ParticleSystem>();
    eng->runFrame(step);
    EXPECT_FALSE(dust->isPlaying()) << "no dust while attacking";
    int swordStarts = 0;
    // Filtering by source name and clip leaves out the opponent's own sounds and the knight's run
    // sound. Two attacking ticks have passed by now, so a restart on each tick would count 2.
    for (const auto& s : engine::AudioSystem::get().nullDevice()->started())
        swordStarts += !s.oneShot && s.source == knight.name() && s.clip == "sword";
    EXPECT_EQ(swordStarts, 1) << "the attack sound starts once, not every tick";

    // The opponent steps out of reach: the attack ends with the run sound, and the dust is back.
    enemy.transform().setPosition({6, 0, 0});
    eng->runFrame(step);
    EXPECT_FALSE(knight.get<engine::Animator>()->getBool("Attacking"));
    EXPECT_EQ(source->clip, k.runAudio);
    EXPECT_TRUE(source->isPlaying());
    eng->runFrame(step);
    EXPECT_TRUE(dust->isPlaying());
}

TEST_F(Combat, LivesOfExactlyOneKeepAUnitAliveBelowOneItDiesIntoARagdoll) {
    removeEnemyArmy();
    engine::Object& knight = awake("Knight Sword", {4, 0, 4});
    frames(1);
    Unit& k = *knight.get<Unit>();
    k.lives = 1.f;
    eng->runFrame(step);
    EXPECT_FALSE(k.isDead());
    // The knight is destroyed during the frame below, so the plain reference must not be used
    // afterwards. This Ref turns false instead, and the last position is kept as a copy.
    engine::Ref<engine::Object> alive(knight);
    k.lives = 0.999f;
    knight.transform().setEulerAngles({0, 70, 0});
    const glm::vec3 last = knight.transform().position();
    // The extra half step keeps rounding from losing the third tick. Several ticks in one frame
    // are the point: the unit is still ticked after its death, and a death handled on each tick
    // would leave three ragdolls.
    eng->runFrame(3.5f * step);  // three ticks: the dying unit ticks on until the frame ends
    EXPECT_FALSE(alive) << "removed at the end of the frame in which it died";
    int ragdolls = 0;
    for (const auto& root : eng->sceneRoots()) ragdolls += root->name() == "Ragdoll(Clone)";
    EXPECT_EQ(ragdolls, 1) << "one death, one ragdoll";
    engine::Object* ragdoll = eng->find("Ragdoll(Clone)");
    ASSERT_NE(ragdoll, nullptr);
    EXPECT_NEAR(glm::distance(ragdoll->transform().position(), last), 0.f, 1e-4f);
    EXPECT_NEAR(ragdoll->transform().eulerAngles().y, 70.f, 1e-3f) << "and its rotation";
    EXPECT_EQ(ragdoll->tag(), "Untagged");
}

TEST_F(Combat, EquallyNearOpponentsGoToTheFirstInSearchOrder) {
    removeEnemyArmy();
    // Both enemies are placed sqrt(25 + 9), about 5.83, from the knight's starting point, so
    // distance alone cannot decide between them.
    engine::Object& first = awake("Enemy Sword", {-5, 0, 3});
    awake("Enemy Sword", {-5, 0, -3});
    engine::Object& knight = awake("Knight Sword", {0, 0, 0});
    frames(1);
    // The start frame may already have picked a target; clearing it makes the call below a fresh
    // search.
    knight.get<Unit>()->currentTarget = nullptr;
    EXPECT_EQ(knight.get<Unit>()->findCurrentTarget(), &first);
}

TEST_F(Combat, WithoutOpponentsUnitsStopAttackingAndWanderWithinTwoMetres) {
    removeEnemyArmy();
    // The spear's reach of 2.5 comes down to 2; the sword's 1.5 stays.
    engine::Object& spear = awake("Knight Spear", {0, 0, 0});
    engine::Object& sword = awake("Knight Sword", {6, 0, 0});
    frames(1);
    for (engine::Object* knight : {&spear, &sword}) {
        // Every value checked after the tick is first set to its opposite or cleared, so a passing
        // check proves that this one tick changed it.
        knight->get<engine::Animator>()->setBool("Attacking", true);
        knight->get<engine::AudioSource>()->clip = nullptr;
        knight->get<engine::NavAgent>()->isStopped = true;
    }
    eng->runFrame(step);
    for (engine::Object* knight : {&spear, &sword}) {
        EXPECT_FALSE(knight->get<engine::Animator>()->getBool("Attacking"));
        EXPECT_EQ(knight->get<engine::AudioSource>()->clip, knight->get<Unit>()->runAudio);
        EXPECT_TRUE(knight->get<engine::NavAgent>()->hasDestination());
        EXPECT_FALSE(knight->get<engine::NavAgent>()->isStopped) << "it walks";
    }
    EXPECT_FLOAT_EQ(spear.get<engine::NavAgent>()->stoppingDistance, 2.f);
    EXPECT_FLOAT_EQ(sword.get<engine::NavAgent>()->stoppingDistance, 1.5f);

    // An opponent turns up: the chase gets the spear's own reach back, and it walks.
    spear.get<engine::NavAgent>()->isStopped = true;
    // This is about 14.4 from the spear's starting point, far beyond its reach of 2.5, so the unit
    // has to chase rather than attack at once.
    awake("Enemy Sword", {-12, 0, 8});
    eng->runFrame(step);
    EXPECT_FLOAT_EQ(spear.get<engine::NavAgent>()->stoppingDistance, 2.5f);
    EXPECT_FALSE(spear.get<engine::NavAgent>()->isStopped);
}

TEST_F(Combat, AWanderPointDrawsXFirstThenZOverTheWalkArea) {
    removeEnemyArmy();
    engine::Object& knight = awake("Knight Sword", {0, 0, 0});
    const game::WalkArea& area = *eng->findObjectOfType<game::WalkArea>();  // centre 0, size (30, 10, 20)
    engine::random().seed(5);
    // The expected draws span half the area's size to each side of its centre: 30 gives ±15 in x
    // and 20 gives ±10 in z.
    const float rx = engine::random().range(-15.f, 15.f);
    const float rz = engine::random().range(-10.f, 10.f);
    // The same seed again makes getRandomPosition() draw the same two numbers. Drawing z first, or
    // drawing anything else before them, would give another point.
    engine::random().seed(5);
    const glm::vec3 p = knight.get<Unit>()->getRandomPosition(area);
    EXPECT_NEAR(p.x, rx, 1e-4f);
    EXPECT_NEAR(p.z, rz, 1e-4f);
    EXPECT_NEAR(p.y, 0.f, 1e-2f) << "on the ground";
}

TEST_F(Combat, EnemiesNeverSpreadAndASpreadingKnightKeepsItsRaisedCap) {
    removeEnemyArmy();
    placement().levelData->spreadUnits = true;  // copied into every unit frozen from now on
    auto frozen = [&](const char* templateName, glm::vec3 at) -> engine::Object& {
        engine::Object& o = engine::instantiate(*eng->templateByName(templateName), at, glm::quat(1, 0, 0, 0));
        placement().disableUnit(o);
        return o;
    };
    engine::Object& nearE = frozen("Enemy Sword", {-6, 0, 0});
    engine::Object& farE = frozen("Enemy Sword", {-12, 0, 0});
    engine::Object& a = awake("Knight Sword", {0, 0, 0});
    engine::Object& b = awake("Knight Sword", {0, 0, 2});
    engine::Object& c = awake("Knight Sword", {0, 0, 4});
    eng->runFrame(step);  // start steps, then one tick: a, b and c search in that order
    EXPECT_TRUE(a.get<Unit>()->spread);
    // All caps start at 1. Knight a takes the near enemy; b finds one attacker there, not fewer
    // than 1, and goes to the far one; c finds one on each, raises its cap to 2 and takes the near
    // one.
    EXPECT_EQ(a.get<Unit>()->currentTarget.get(), &nearE);
    EXPECT_EQ(b.get<Unit>()->currentTarget.get(), &farE);
    EXPECT_EQ(c.get<Unit>()->currentTarget.get(), &nearE) << "its cap rose to 2";
    // The cap stays raised: c would now share the far one too, a would not.
    EXPECT_TRUE(c.get<Unit>()->canAttack(farE));
    EXPECT_FALSE(a.get<Unit>()->canAttack(farE));

    // Every opponent crowded past 300 passes: the search gives up and says so.
    game::TargetIndex& index = game::TargetIndex::get();
    index.attackers("Knight", nearE);
    // This brings the near enemy to 302 attackers and the far one to 301. Starting from a cap of
    // 1, the last of 300 passes accepts fewer than 300, so neither can be chosen.
    for (int i = 0; i < 300; ++i) {
        index.targetTaken("Knight", nearE, true);
        index.targetTaken("Knight", farE, true);
    }
    a.get<Unit>()->currentTarget = nullptr;
    EXPECT_EQ(a.get<Unit>()->findCurrentTarget(), nullptr);
    EXPECT_TRUE(engine::Log::contains("Infinite loop", engine::LogLevel::Error));

    // The level's spread setting is still on when this enemy is frozen and woken, so the false
    // below comes from its being an enemy.
    engine::Object& enemy = awake("Enemy Sword", {-30, 0, 30});
    eng->runFrame(step);
    EXPECT_FALSE(enemy.get<Unit>()->spread) << "an enemy always takes the nearest";
}

TEST_F(Combat, TheHealthBarShowsOnceHurtAndFollowsTheLives) {
    removeEnemyArmy();
    engine::Object& knight = awake("Knight Sword", {0, 0, 0});
    frames(1);
    engine::Object* health = knight.findChild("Health");
    eng->runFrame(step);
    EXPECT_FALSE(health->activeSelf());
    knight.get<Unit>()->lives = 7.f;
    eng->runFrame(step);
    EXPECT_TRUE(health->activeSelf());
    // Turned away from the camera, as a billboard whose face is its back.
    const glm::vec3 away = health->transform().position() - engine::Camera::main()->transform().position();
    EXPECT_GT(glm::dot(health->transform().forward(), glm::normalize(away)), 0.9f);
    EXPECT_FLOAT_EQ(health->findChild("Healthbar")->get<engine::Slider>()->value(), 7.f);
    EXPECT_FLOAT_EQ(health->findChild("Healthbar")->get<engine::Slider>()->maxValue(), 10.f);

    // Another camera takes over: the bar turns to it at the next tick and goes on following the lives.
    engine::Camera* first = engine::Camera::main();
    engine::Object& other = eng->createObject("Other camera");
    // The new camera stands well to the side, so that facing away from it and facing away from the
    // first one are clearly different directions.
    other.transform().setPosition(health->transform().position() + glm::vec3(20.f, 5.f, -3.f));
    other.add<engine::Camera>().isMain = true;
    first->setEnabled(false);
    ASSERT_EQ(engine::Camera::main(), other.get<engine::Camera>());
    knight.get<Unit>()->lives = 5.f;
    eng->runFrame(step);
    eng->runFrame(step);
    // This is the camera's position mirrored through the unit: with the unit at (0, 0, 0) and a
    // camera at (3, 5, -8), it is (-3, -5, 8). A bar looking there has its back to the camera.
    const glm::vec3 target = 2.f * knight.transform().position() - other.transform().position();
    const glm::vec3 facing = health->transform().forward();
    EXPECT_GT(glm::dot(facing, glm::normalize(target - health->transform().position())), 0.98f);
    const glm::vec3 awayFromFirst = health->transform().position() - first->transform().position();
    EXPECT_LT(glm::dot(facing, glm::normalize(awayFromFirst)), 0.9f) << "still facing the first camera";
    EXPECT_FLOAT_EQ(health->findChild("Healthbar")->get<engine::Slider>()->value(), 5.f);
}

TEST_F(Combat, TheHealthBarTurnsAgainOnlyWhenTheCameraTheUnitOrTheBarMoved) {
    removeEnemyArmy();
    // With no opponents the knight would wander over the walk area, and each step would be a
    // reason to turn the bar. Without an area it stands still, which the version check below
    // depends on.
    for (game::WalkArea* area : eng->findObjectsOfType<game::WalkArea>()) eng->destroyNow(area->object());
    engine::Object& knight = awake("Knight Sword", {0, 0, 0});
    frames(1);
    engine::Object* health = knight.findChild("Health");
    engine::Object& cam = engine::Camera::main()->object();
    auto facesAway = [&](const std::string& what) {
        const glm::vec3 target = 2.f * knight.transform().position() - cam.transform().position();
        EXPECT_GT(glm::dot(health->transform().forward(), glm::normalize(target - health->transform().position())), 0.9999f)
            << what;
    };
    knight.get<Unit>()->lives = 7.f;
    eng->runFrame(step);
    facesAway("hurt");
    // The version shows a write even when the written rotation is the same, which comparing
    // directions could not.
    const uint64_t turned = health->transform().version();
    frames(3);
    EXPECT_EQ(health->transform().version(), turned) << "nothing moved: the same turn is not written again";

    cam.transform().setPosition(cam.transform().position() + glm::vec3(15.f, 0.f, 4.f));
    eng->runFrame(step);
    facesAway("the camera moved");
    knight.transform().setEulerAngles({0.f, 70.f, 0.f});
    eng->runFrame(step);
    facesAway("the unit turned");
    // Neither the camera nor the unit moves here, so the bar must notice the change to its own
    // transform to turn back.
    health->transform().setLocalEulerAngles({0.f, 10.f, 0.f});
    eng->runFrame(step);
    facesAway("the bar was turned by code");
}
