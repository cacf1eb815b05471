// Trigger entry and exit: once each, for both objects, and never across layers that do not collide.

#include <algorithm>
#include <cstdio>

#include "PhysicsScene.h"
#include "engine/core/Workers.h"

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

namespace {

// Many colliders moved by code (more than one worker chunk of them), a few changing layer or
// scale on the way, past rows of triggers, and stones dropped among them: every call, in order,
// a ray across the crowd and the stones' exact positions at each step.
Calls crowdThroughTriggers(int threads) {
    engine::Workers::setThreads(threads);
    engine::Log::setEcho(false);
    engine::registerPhysicsTypes();
    engine::Engine eng;
    eng.setFixedFrameTime(engine::Time::physicsStep);
    eng.newScene("Crowd");
    Calls calls;
    struct Logged : engine::Behaviour {
        Calls* out = nullptr;
        void onTriggerEnter(engine::Collider& other) override { out->push_back(object().name() + " enter " + other.object().name()); }
        void onTriggerExit(engine::Collider& other) override { out->push_back(object().name() + " exit " + other.object().name()); }
    };
    for (int i = 0; i < 8; ++i) {
        engine::Object& gate = eng.createObject("Gate " + std::to_string(i));
        gate.transform().setPosition({-20.f + 5.f * float(i), 1, 0});
        auto& c = gate.add<engine::BoxCollider>();
        c.setSize({1.5f, 2, 40});
        c.setTrigger(true);
        gate.add<Logged>().out = &calls;
    }
    Physics::setLayerCollision(3, 0, false);
    std::vector<engine::Object*> walkers;
    for (int i = 0; i < 600; ++i) {
        engine::Object& w = eng.createObject("Walker " + std::to_string(i));
        w.transform().setPosition({-24.f + 0.01f * float(i % 7), 1, -18.f + 0.06f * float(i)});
        w.add<engine::CapsuleCollider>();
        walkers.push_back(&w);
    }
    // Stones dropped into the crowd: their contacts follow the broadphase's pair order.
    std::vector<engine::Object*> stones;
    for (int i = 0; i < 40; ++i) {
        engine::Object& stone = eng.createObject("Stone " + std::to_string(i));
        stone.transform().setPosition({-23.f + 0.3f * float(i % 8), 3.f + 0.2f * float(i), -17.f + 0.9f * float(i)});
        stone.add<engine::SphereCollider>().setRadius(0.3f);
        stone.add<engine::RigidBody>();
        stones.push_back(&stone);
    }
    engine::Object& floor = eng.createObject("Floor");
    floor.transform().setPosition({0, -0.5f, 0});
    floor.add<engine::BoxCollider>().setSize({100, 1, 100});
    for (int step = 0; step < 300; ++step) {
        for (size_t i = 0; i < walkers.size(); ++i) {
            engine::Transform& t = walkers[i]->transform();
            if ((step + int(i)) % 5 == 0) continue;  // some stand still now and then
            t.setPosition(t.position() + glm::vec3(0.06f + 0.002f * float(i % 11), 0, 0));
            if (step == 40 && i % 50 == 3) walkers[i]->setLayer(3);  // the gates no longer see it
            if (step == 70 && i % 60 == 7) t.setLocalScale(glm::vec3(1.5f));
        }
        eng.runFrame();
        engine::RaycastHit hit;
        if (Physics::raycast({-30, 1, -10.f + 0.1f * float(step)}, {1, 0, 0}, hit))
            calls.push_back("ray " + hit.collider->object().name() + " " + std::to_string(hit.distance));
        for (engine::Object* stone : stones) {
            const glm::vec3 p = stone->transform().position();
            char line[96];
            std::snprintf(line, sizeof line, "%s %a %a %a", stone->name().c_str(), p.x, p.y, p.z);
            calls.push_back(line);
        }
    }
    engine::Workers::setThreads(1);
    return calls;
}

}  // namespace

TEST(TriggerThreads, ACrowdMovedByCodeGivesTheSameCallsOnAnyNumberOfThreads) {
    const Calls one = crowdThroughTriggers(1);
    ASSERT_GT(std::count_if(one.begin(), one.end(), [](const std::string& c) { return c.find(" exit ") != std::string::npos; }), 1500);
    for (int threads : {2, 15}) EXPECT_TRUE(crowdThroughTriggers(threads) == one) << threads << " threads";
}
