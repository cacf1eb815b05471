// The state machine: parameters, transitions, direct play, normalized time and events.

#include <cmath>

#include "AnimTestScene.h"
#include "engine/core/ContentLoader.h"

using namespace engine;

namespace {
constexpr float frame = 1.f / 60.f;

void startAttacking(Animator& a) {
    a.setBool("Start", true);
    a.setBool("Attacking", true);
}
}  // namespace

TEST_F(AnimTest, NormalizedTimeOfALoopingAttackAtKnownTimes) {
    // Attack: a 1 s clip at state speed 2, looping; entered at the end of the first frame.
    const struct { int frames; float animatorSpeed; float expected; } cases[] = {
        {15, 1.f, 0.5f}, {45, 1.f, 1.5f}, {60, 1.f, 2.f}, {30, 0.5f, 0.5f}, {30, 0.f, 0.f},
    };
    for (const auto& c : cases) {
        Animator& a = makeUnit();
        a.speed = c.animatorSpeed;
        startAttacking(a);
        e().runFrame();
        ASSERT_EQ(a.currentStateName(), "Attack");
        EXPECT_FLOAT_EQ(a.normalizedTime(), 0.f);
        e().runFrames(c.frames);
        EXPECT_NEAR(a.normalizedTime(), c.expected, 1e-4f) << c.frames << " frames at speed " << c.animatorSpeed;
        EXPECT_NEAR(std::fmod(a.normalizedTime(), 1.f), std::fmod(c.expected, 1.f), 1e-4f);
        e().destroyNow(a.object());
    }
}

TEST_F(AnimTest, ABoolTransitionIsTakenInTheFrameAfterItIsSet) {
    Animator& a = makeUnit();
    e().runFrame();
    EXPECT_EQ(a.currentStateName(), "Idle");
    a.setBool("Attacking", true);  // the transition also needs "Start"
    e().runFrames(3);
    EXPECT_EQ(a.currentStateName(), "Idle");
    a.setBool("Start", true);
    EXPECT_TRUE(a.getBool("Start"));
    EXPECT_EQ(a.currentStateName(), "Idle");  // nothing moves until the animation step
    e().runFrame();
    EXPECT_EQ(a.currentStateName(), "Attack");
    a.setBool("Attacking", false);
    e().runFrame();
    EXPECT_EQ(a.currentStateName(), "Idle");
}

TEST_F(AnimTest, IntConditionsCompareWithTheirThreshold) {
    Animator& a = makeUnit();
    EXPECT_EQ(a.getInteger("level"), 2);  // the controller's default
    EXPECT_FLOAT_EQ(a.getFloat("blend"), 0.5f);
    a.setInteger("level", 5);
    e().runFrame();
    EXPECT_EQ(a.currentStateName(), "Idle");
    a.setInteger("level", 6);
    e().runFrame();
    EXPECT_EQ(a.currentStateName(), "High");
    a.setInteger("level", 5);
    e().runFrame();
    EXPECT_EQ(a.currentStateName(), "Idle");
}

TEST_F(AnimTest, ATriggerIsConsumedOnceAndTheExitTimeLeadsBack) {
    Animator& a = makeUnit();
    a.setTrigger("shake");
    a.setTrigger("shake");  // setting twice is still one trigger
    e().runFrame();
    EXPECT_EQ(a.currentStateName(), "Shake");
    EXPECT_FALSE(a.getBool("shake"));
    e().runFrames(15);  // 0.25 s of the 0.5 s clip, not restarted on the way
    EXPECT_EQ(a.currentStateName(), "Shake");
    EXPECT_NEAR(a.normalizedTime(), 0.5f, 1e-4f);
    EXPECT_NEAR(a.transform().localPosition().x, 0.5f, 1e-3f);
    e().runFrames(16);  // past normalized time 1: the exit-time transition
    EXPECT_EQ(a.currentStateName(), "Idle");

    // From any state, restarting itself when asked to ("toSelf").
    a.setTrigger("shake");
    e().runFrames(10);
    a.setTrigger("shake");
    e().runFrame();
    EXPECT_EQ(a.currentStateName(), "Shake");
    EXPECT_FLOAT_EQ(a.normalizedTime(), 0.f);

    // A reset trigger moves nothing.
    a.setTrigger("shake");
    a.resetTrigger("shake");
    e().runFrame();
    EXPECT_GT(a.normalizedTime(), 0.f);
}

TEST_F(AnimTest, AnEventFiresOncePerCycleWithItsArgument) {
    Animator& a = makeUnit();
    HitCounter& hits = a.object().add<HitCounter>();
    HitCounter& second = a.object().add<HitCounter>();  // every behaviour with the operation hears it
    startAttacking(a);
    e().runFrame();
    e().runFrames(14);  // normalized time 0.467: the event at 0.5 is still ahead
    EXPECT_EQ(hits.calls, 0);
    e().runFrames(2);
    EXPECT_EQ(hits.calls, 1);
    EXPECT_EQ(hits.total, 3);
    e().runFrames(74);  // up to normalized time 3.0: cycles 2 and 3
    EXPECT_EQ(hits.calls, 3);
    EXPECT_EQ(second.calls, 3);

    // One long frame crossing two cycles fires twice.
    a.speed = 3.f;
    e().runFrame(1.f / 3.f);  // 2 cycles
    EXPECT_EQ(hits.calls, 5);
}

TEST_F(AnimTest, AnEventWithoutAReceiverIsReportedOnce) {
    Animator& a = makeUnit("Dummy");
    startAttacking(a);
    e().runFrames(100);
    EXPECT_EQ(Log::count("anim/clips/UnitAttack.json: /events/0: no behaviour on \"Dummy\" has the operation \"Hit\"",
                         LogLevel::Error), 1);
}

TEST_F(AnimTest, PlaySwitchesStraightToAStateEvenBeforeGoingLive) {
    Animator& a = makeUnit();
    startAttacking(a);  // so Attack stays
    a.play("Attack", 0.25f);
    EXPECT_EQ(a.currentStateName(), "Attack");
    EXPECT_FLOAT_EQ(a.normalizedTime(), 0.25f);
    a.play("Nope");
    EXPECT_TRUE(Log::contains("anim/Unit.json: no state \"Nope\"", LogLevel::Error));
    EXPECT_EQ(a.currentStateName(), "Attack");

    // A panel made active and told to play "Shake" at once starts there, not in its default.
    Object& o = a.object();
    o.setActive(false);
    a.play("Shake");
    o.setActive(true);
    EXPECT_EQ(a.currentStateName(), "Shake");
    // Switched off and on again without a play: back to the default state, parameters kept.
    o.setActive(false);
    o.setActive(true);
    EXPECT_EQ(a.currentStateName(), "Idle");
    EXPECT_TRUE(a.getBool("Attacking"));
}

TEST_F(AnimTest, UnknownOrMistypedParametersAreReportedOncePerName) {
    Animator& a = makeUnit();
    a.setBool("Strat", true);
    a.setBool("Strat", true);
    EXPECT_FALSE(a.getBool("Strat"));
    EXPECT_EQ(Log::count("anim/Unit.json: no parameter \"Strat\" (Animator on \"Unit\")", LogLevel::Error), 1);
    a.setBool("shake", true);  // a trigger
    EXPECT_TRUE(Log::contains("parameter \"shake\" is a trigger, not a bool", LogLevel::Error));
    EXPECT_FALSE(a.getBool("shake"));
    a.setFloat("level", 2.f);
    EXPECT_TRUE(Log::contains("parameter \"level\" is an int, not a float", LogLevel::Error));

    Animator& bare = e().createObject("Bare").add<Animator>();
    bare.setTrigger("fade");
    bare.play("In");
    e().runFrame();
    EXPECT_TRUE(Log::contains("Animator on \"Bare\" has no controller", LogLevel::Error));
    EXPECT_EQ(bare.currentStateName(), "");
}

TEST_F(AnimTest, GameTimeDrivesAnimatorsUnlessTheyAskForRealTime) {
    Animator& scaled = makeUnit("Scaled");
    Animator& menu = makeUnit("Menu");
    menu.unscaledTime = true;
    e().time().setTimeScale(0.f);
    e().runFrames(30);
    EXPECT_FLOAT_EQ(scaled.normalizedTime(), 0.f);
    EXPECT_NEAR(menu.normalizedTime(), 0.5f, 1e-4f);
}

TEST_F(AnimTest, HierarchySearchFindsEveryAnimatorInOrder) {
    Object& root = e().createObject("Unit");
    Animator& top = root.add<Animator>();
    Object& body = root.addChild("Body");
    body.add<TestTint>();
    Animator& inBody = body.addChild("Arm").add<Animator>();
    Object& hidden = root.addChild("Hidden");
    Animator& inHidden = hidden.add<Animator>();
    hidden.setActive(false);

    const auto active = Animator::inHierarchy(root);
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0], &top);
    EXPECT_EQ(active[1], &inBody);
    const auto all = Animator::inHierarchy(root, true);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2], &inHidden);
    EXPECT_EQ(AnimationSystem::get().liveCount(), 2u);
}

TEST_F(AnimTest, CopiesOfATemplateAnimateTheirOwnChildren) {
    const Json doc = Json::parse(R"({"name": "Knight",
        "components": [{"type": "Animator", "controller": "Unit", "speed": 2}],
        "children": [{"name": "Body", "children": [{"name": "Arm"}]}, {"name": "Arrow"}]})");
    std::string error;
    auto root = ContentLoader::buildObject(doc, "templates/Knight.json", error);
    ASSERT_TRUE(root) << error;
    Object& knightTemplate = e().addTemplate(std::move(root));
    Object& a = instantiate(knightTemplate);
    Object& b = instantiate(knightTemplate);
    e().runFrames(15);  // Idle: yaw 0 → 90 over 1 s, at speed 2
    for (Object* o : {&a, &b}) {
        Animator* anim = o->get<Animator>();
        ASSERT_TRUE(anim && anim->controller());
        EXPECT_NEAR(o->findChild("Body")->transform().localEulerAngles().y, 45.f, 0.01f);
    }
    EXPECT_FLOAT_EQ(knightTemplate.findChild("Body")->transform().localEulerAngles().y, 0.f);
}
