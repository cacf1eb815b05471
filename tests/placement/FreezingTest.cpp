// Freezing and waking units.

#include "LevelFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Collider.h"
#include "engine/render/ParticleSystem.h"

using game::Unit;

struct Freezing : LevelFixture {};

// The unit is frozen before any frame has run since it was created, so its start step is still
// pending and must wait for the waking.
TEST_F(Freezing, AFrozenUnitIsInertUntilWokenAndItsStartStepWaits) {
    load();
    game::CharacterPlacement& p = placement();
    engine::Object& unit = engine::instantiate(*eng->templateByName("Knight Sword"), {5, 0, 5}, glm::quat(1, 0, 0, 0));
    ASSERT_TRUE(unit.findChild("dust")->activeSelf());
    // The flag is on only during the freezing call. The unit's own spread must still be true
    // afterwards, which shows that the value is taken at that moment.
    p.levelData->spreadUnits = true;
    p.disableUnit(unit);
    p.levelData->spreadUnits = false;  // a later catalogue change does not reach the unit

    Unit& u = *unit.get<Unit>();
    EXPECT_FALSE(unit.get<engine::NavAgent>()->enabled());
    EXPECT_FALSE(u.enabled());
    EXPECT_TRUE(u.spread);
    EXPECT_FALSE(unit.get<engine::Collider>()->enabled());
    EXPECT_FALSE(unit.findChild("Health")->activeSelf());
    EXPECT_FALSE(unit.findChild("dust")->activeSelf());
    EXPECT_FALSE(unit.get<engine::Animator>()->getBool("Start"));
    // Three frames would be plenty for a start step. The lives stay at 0 because that step is what
    // fills them in.
    frames(3);
    EXPECT_FALSE(u.started()) << "no start step while frozen";
    EXPECT_FLOAT_EQ(u.startingLives(), 0.f);

    p.enableUnit(unit);
    EXPECT_TRUE(unit.findChild("Health")->activeSelf());
    EXPECT_TRUE(unit.get<engine::NavAgent>()->enabled());
    EXPECT_TRUE(u.enabled());
    EXPECT_TRUE(unit.get<engine::Collider>()->enabled());
    EXPECT_TRUE(unit.get<engine::AudioSource>()->isPlaying());
    EXPECT_TRUE(unit.findChild("dust")->activeSelf()) << "the effect freezing switched off is back";
    EXPECT_TRUE(unit.get<engine::Animator>()->getBool("Start"));
    // Waking shows the health bar at once, but the start step runs in this frame and hides it
    // again, so the two checks on the bar differ.
    frames(1);
    EXPECT_TRUE(u.started());
    EXPECT_FLOAT_EQ(u.startingLives(), 10.f);
    EXPECT_FALSE(unit.findChild("Health")->activeSelf()) << "the unit's own start hides the bar until it is hurt";
}
