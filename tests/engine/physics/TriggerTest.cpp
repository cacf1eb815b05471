// Trigger entry and exit: once each, for both objects, and never across layers that do not collide.

#include "PhysicsScene.h"

using engine::Physics;
using Calls = std::vector<std::string>;

namespace {

struct TriggerTest : PhysicsScene {
    // A tower's range (a static trigger) and a creep body moved by code, each with a log.
    TriggerTest() {
        engine::Object& range = box("Range", {0, 1, 0}, {4, 2, 4}, /*trigger*/ true);
        rangeLog = &range.add<TriggerLog>();
        engine::Object& creep = sphere("Creep", {10, 1, 0}, 0.4f);
        creepLog = &creep.add<TriggerLog>();
        this->range = &range;
        this->creep = &creep;
    }
    void moveCreep(float x) {
        creep->transform().setPosition({x, 1, 0});
        e().runFrame();
    }
    engine::Object* range = nullptr;
    engine::Object* creep = nullptr;
    TriggerLog* rangeLog = nullptr;
    TriggerLog* creepLog = nullptr;
};

}  // namespace

TEST_F(TriggerTest, EntryAndExitComeOnceEachForBothSides) {
    moveCreep(8);
    EXPECT_TRUE(rangeLog->calls.empty());
    for (float x : {1.5f, 0.5f, 0.f, -1.f}) moveCreep(x);  // in, and staying in
    EXPECT_EQ(rangeLog->calls, Calls{"enter Creep"});
    EXPECT_EQ(creepLog->calls, Calls{"enter Range"});
    for (float x : {-5.f, -8.f}) moveCreep(x);
    EXPECT_EQ(rangeLog->calls, (Calls{"enter Creep", "exit Creep"}));
    EXPECT_EQ(creepLog->calls, (Calls{"enter Range", "exit Range"}));
}

TEST_F(TriggerTest, SwitchingOneSideOffEndsTheContactAndOnStartsIt) {
    moveCreep(0);
    creep->get<engine::SphereCollider>()->setEnabled(false);
    e().runFrame();
    EXPECT_EQ(rangeLog->calls, (Calls{"enter Creep", "exit Creep"}));
    EXPECT_EQ(creepLog->calls, (Calls{"enter Range", "exit Range"}));
    e().runFrames(3);
    creep->get<engine::SphereCollider>()->setEnabled(true);
    e().runFrame();
    EXPECT_EQ(rangeLog->calls, (Calls{"enter Creep", "exit Creep", "enter Creep"}));
    // Off and on again between two steps: the contact never stopped.
    range->get<engine::BoxCollider>()->setEnabled(false);
    range->get<engine::BoxCollider>()->setEnabled(true);
    e().runFrame();
    EXPECT_EQ(rangeLog->calls.size(), 3u);
}

TEST_F(TriggerTest, LayersWhoseCollisionIsOffGetNoCalls) {
    range->setLayer(9);
    creep->setLayer(10);
    Physics::setLayerCollision(9, 10, false);
    EXPECT_FALSE(Physics::layersCollide(10, 9));
    for (float x : {0.f, 0.5f, 8.f, 0.f}) moveCreep(x);
    EXPECT_TRUE(rangeLog->calls.empty());
    EXPECT_TRUE(creepLog->calls.empty());

    Physics::setLayerCollision(10, 9, true);  // back on while inside: the contact starts
    e().runFrame();
    EXPECT_EQ(rangeLog->calls, Calls{"enter Creep"});
    Physics::setLayerCollision(9, 10, false);  // off while inside: it ends
    e().runFrame();
    EXPECT_EQ(creepLog->calls, (Calls{"enter Range", "exit Range"}));

    // Within one layer, too.
    creep->setLayer(9);
    Physics::setLayerCollision(9, 9, false);
    e().runFrames(2);
    EXPECT_EQ(creepLog->calls.size(), 2u);
    creep->setLayer(11);
    e().runFrame();
    EXPECT_EQ(creepLog->calls, (Calls{"enter Range", "exit Range", "enter Range"}));
}

TEST_F(TriggerTest, DisabledBehavioursAndInactiveObjectsGetNoCalls) {
    rangeLog->setEnabled(false);
    moveCreep(0);
    EXPECT_TRUE(rangeLog->calls.empty());
    EXPECT_EQ(creepLog->calls, Calls{"enter Range"});
    creep->setActive(false);  // its collider leaves: the range is told, the creep is not
    rangeLog->setEnabled(true);
    e().runFrame();
    EXPECT_EQ(rangeLog->calls, Calls{"exit Creep"});
    EXPECT_EQ(creepLog->calls, Calls{"enter Range"});
}

TEST_F(TriggerTest, RemovedObjectsEndTheirContactsQuietly) {
    moveCreep(0);
    e().destroy(*creep);
    e().runFrames(2);
    EXPECT_EQ(rangeLog->calls, Calls{"enter Creep"});  // nothing to pass as the other collider
    EXPECT_EQ(engine::Log::errorCount(), 0);
}

TEST_F(TriggerTest, BodyFallingThroughATriggerEntersAndLeaves) {
    engine::Object& rock = sphere("Rock", {0, 12, 0}, 0.3f);
    rock.add<engine::RigidBody>();
    e().runSeconds(2.f);
    EXPECT_EQ(rangeLog->calls, (Calls{"enter Rock", "exit Rock"}));
}

TEST_F(TriggerTest, TwoSolidCollidersWithoutABodyNeverTouch) {
    creep->get<engine::SphereCollider>()->setTrigger(false);
    range->get<engine::BoxCollider>()->setTrigger(false);
    moveCreep(0);
    e().runFrames(2);
    EXPECT_TRUE(rangeLog->calls.empty());
    range->get<engine::BoxCollider>()->setTrigger(true);  // a trigger again: the contact starts
    e().runFrame();
    EXPECT_EQ(rangeLog->calls, Calls{"enter Creep"});
}
