// Which animators set their pose in a frame: the level of detail by distance from the viewer,
// decided per frame before any animator moves; what an animator binds after its controller or
// its live state changed; and a finished one-shot clip that keeps holding its pose.

#include "AnimTestScene.h"

using namespace engine;

namespace {
// The yaw the "UnitIdle" clip (0 → 90 degrees over 1 s, looping) gives Body.
float bodyYaw(const Animator& a) { return a.object().findChild("Body")->transform().localEulerAngles().y; }
}  // namespace

struct LodTest : AnimTest {
    Animator& walker(const char* name, const glm::vec3& at, const char* controllerName = "Walker") {
        Animator& a = makeUnit(name);
        a.setController(controller(controllerName));
        a.object().transform().setLocalPosition(at);
        return a;
    }
};

TEST_F(LodTest, FarAnimatorsPoseOnTheirOwnBeatAndKeepTheirTime) {
    AnimationSystem& system = AnimationSystem::get();
    system.setViewer(glm::vec3(0.f), glm::vec3(0.f, 0.f, 1.f));
    // fullDetailDistance 40: within it every frame; ahead up to 80 every 2nd; farther or behind every 4th.
    const struct { const char* name; glm::vec3 at; int every; } cases[] = {
        {"Near", {0, 0, 10}, 1},  {"BehindButNear", {0, 0, -30}, 1}, {"Ahead", {0, 0, 60}, 2},
        {"Far", {0, 0, 120}, 4},  {"Behind", {0, 0, -50}, 4},
    };
    Animator& reference = walker("Reference", {0, 0, 1});
    std::vector<Animator*> animators;
    for (const auto& c : cases) animators.push_back(&walker(c.name, c.at));
    // One with an active-flag track: it runs on the main thread and poses every frame anyway.
    Animator& unit = makeUnit("FarUnit");
    unit.object().transform().setLocalPosition({0, 0, 200});

    e().runFrame();
    std::vector<int> poses(animators.size(), 0);
    std::vector<float> last(animators.size());
    for (size_t i = 0; i < animators.size(); ++i) last[i] = bodyYaw(*animators[i]);
    float unitLast = bodyYaw(unit);
    int unitPoses = 0;
    constexpr int frames = 24;
    for (int f = 0; f < frames; ++f) {
        e().runFrame();
        for (size_t i = 0; i < animators.size(); ++i) {
            const float yaw = bodyYaw(*animators[i]);
            if (yaw != last[i]) {
                ++poses[i];
                // A pose it does set is the pose of its time: the same as the one set every frame.
                EXPECT_FLOAT_EQ(yaw, bodyYaw(reference)) << cases[i].name << " frame " << f;
            }
            last[i] = yaw;
            EXPECT_FLOAT_EQ(animators[i]->normalizedTime(), reference.normalizedTime()) << cases[i].name;
        }
        if (bodyYaw(unit) != unitLast) ++unitPoses;
        unitLast = bodyYaw(unit);
    }
    for (size_t i = 0; i < animators.size(); ++i) EXPECT_EQ(poses[i], frames / cases[i].every) << cases[i].name;
    EXPECT_EQ(unitPoses, frames);
}

TEST_F(LodTest, ANewControllerOrGoingLiveAgainBindsWhatTheAnimatorNowPoses) {
    AnimationSystem::get().setViewer(glm::vec3(0.f), glm::vec3(0.f, 0.f, 1.f));
    Animator& reference = walker("Reference", {0, 0, 1});
    // Far away with the "Unit" controller (an active-flag track): posed every frame.
    Animator& a = makeUnit("Swapped");
    a.object().transform().setLocalPosition({0, 0, 120});
    a.setBool("Start", true);
    a.setBool("Attacking", true);
    e().runFrames(10);
    ASSERT_EQ(a.currentStateName(), "Attack");
    Object& arm = *a.object().findPath("Body/Arm");
    const glm::quat armPose = arm.transform().localRotation();
    EXPECT_NE(armPose, glm::quat(1.f, 0.f, 0.f, 0.f));

    auto countPoses = [&](Animator& who, int frames) {
        int poses = 0;
        float last = bodyYaw(who);
        for (int f = 0; f < frames; ++f) {
            e().runFrame();
            if (bodyYaw(who) != last) ++poses;
            last = bodyYaw(who);
        }
        return poses;
    };

    // Now it moves transforms only: the level of detail applies, and the old clip's arm stays put.
    a.setController(controller("Walker"));
    EXPECT_EQ(countPoses(a, 16), 4);
    EXPECT_EQ(arm.transform().localRotation(), armPose);

    // Back to a controller with an active-flag track: every frame again.
    a.setController(controller("Unit"));
    a.play("Idle");
    EXPECT_EQ(countPoses(a, 8), 8);

    // Asleep and woken while walking near the viewer (the last animator in the system's list,
    // which once stayed out of it): it poses its own clip from the start again.
    a.setController(controller("Walker"));
    a.object().transform().setLocalPosition({0, 0, 2});
    a.object().setActive(false);
    e().runFrames(3);
    a.object().setActive(true);
    reference.play("Walk");
    e().runFrames(5);
    EXPECT_FLOAT_EQ(bodyYaw(a), bodyYaw(reference));
    EXPECT_EQ(countPoses(a, 4), 4);
}

namespace {
/// Switches an object on whenever it is enabled itself.
struct Rekindle final : Behaviour {
    Ref<Object> target;
    int enabled = 0;
    void onEnable() override {
        ++enabled;
        if (Object* o = target.get()) o->setActive(true);
    }
    static void describe(Fields<Rekindle>&) {}
};
}  // namespace

TEST_F(LodTest, AFinishedOneShotClipStillHoldsItsFlagsWhateverSwitchesThemOn) {
    registerType<Rekindle>("TestRekindle");
    // First in the list: an animator that switches a lamp on at 0.5 s; the lamp's behaviour
    // switches the faller's kick on again, within the same frame's animation update.
    Object& revealer = e().createObject("Revealer");
    Object& lamp = revealer.addChild("Lamp");
    lamp.setActive(false);
    Rekindle& rekindle = lamp.add<Rekindle>();
    revealer.add<Animator>().setController(controller("Reveal"));
    // Then a ragdoll-like one-shot clip: the kick is switched off at 0.15 s and stays off.
    Object& faller = e().createObject("Faller");
    Object& kick = faller.addChild("Kick");
    Animator& fall = faller.add<Animator>();
    fall.setController(controller("Fall"));
    rekindle.target = &kick;
    ASSERT_EQ(rekindle.enabled, 0);

    for (int f = 1; f <= 90; ++f) {
        e().runFrame();
        EXPECT_EQ(kick.activeSelf(), f < 9) << "frame " << f;  // clip time 0.15 s after 9 frames
        EXPECT_NEAR(fall.normalizedTime(), f / 60.0, 1e-5) << "frame " << f;
    }
    EXPECT_EQ(rekindle.enabled, 1);  // the lamp came on once, at 0.5 s, and the kick went off again
    EXPECT_TRUE(lamp.activeSelf());

    // Long after the end: switched on from outside, it is off again in the next frame.
    kick.setActive(true);
    e().runFrame();
    EXPECT_FALSE(kick.activeSelf());
    EXPECT_NEAR(fall.normalizedTime(), 91 / 60.0, 1e-5);
}

TEST_F(LodTest, AClipHeldAtItsEndLongAfterwardsStillAnswersFlagsPlayAndSpeed) {
    registerType<Rekindle>("TestRekindle");
    // Long after the faller's clip ended, a lamp switched on by an animator before it in the
    // list, and later one by an animator after it, each switch its kick on again.
    auto lampAnimator = [&](const char* name, const char* state) -> Rekindle& {
        Object& o = e().createObject(name);
        Object& lamp = o.addChild("Lamp");
        lamp.setActive(false);
        Rekindle& r = lamp.add<Rekindle>();
        Animator& a = o.add<Animator>();
        a.setController(controller("RevealLater"));
        a.play(state);
        return r;
    };
    Rekindle& early = lampAnimator("Early", "Early");  // at 2.01 s
    Object& faller = e().createObject("Faller");
    Object& kick = faller.addChild("Kick");
    Animator& fall = faller.add<Animator>();
    fall.setController(controller("Fall"));
    Rekindle& late = lampAnimator("Late", "Late");  // at 2.51 s
    early.target = &kick;
    late.target = &kick;

    int lateBefore = 0;
    for (int f = 1; f <= 200; ++f) {
        e().runFrame();
        // Switched on before the faller's turn: off again in the same frame; after it: in the next.
        const bool lateNow = late.enabled != lateBefore;
        lateBefore = late.enabled;
        EXPECT_EQ(kick.activeSelf(), f < 9 || lateNow) << "frame " << f;
        EXPECT_NEAR(fall.normalizedTime(), f / 60.0, 1e-5) << "frame " << f;
    }
    EXPECT_EQ(early.enabled, 1);
    EXPECT_EQ(late.enabled, 1);

    // Played again, it runs its clip from the start; faster, its time moves on faster.
    fall.play("Fall");
    for (int f = 1; f <= 90; ++f) {
        e().runFrame();
        EXPECT_EQ(kick.activeSelf(), f < 9) << "played again, frame " << f;
    }
    fall.speed = 2.f;
    const float before = fall.normalizedTime();
    e().runFrames(30);
    EXPECT_NEAR(fall.normalizedTime(), before + 1.0, 1e-5);
    // A new controller starts over as well.
    fall.setController(controller("Fall"));
    fall.speed = 1.f;
    e().runFrame();
    EXPECT_TRUE(kick.activeSelf());
    EXPECT_NEAR(fall.normalizedTime(), 1 / 60.0, 1e-5);
}

TEST_F(LodTest, OneShotClipsOnTheMainThreadStillFireEventsFadeFieldsAndMoveTransforms) {
    // Each alone (what one animator changes makes those after it update in full), each holding
    // its active flag from early on, so that only the rest keeps it busy.
    auto make = [&](const char* controllerName) -> Object& {
        Object& o = e().createObject(controllerName);
        o.addChild("Kick");
        o.addChild("Body");
        o.add<TestTint>();
        o.add<HitCounter>();
        o.add<Animator>().setController(controller(controllerName));
        return o;
    };
    {
        Object& o = make("FallAndHit");
        e().runFrames(30);  // 0.5 s
        EXPECT_EQ(o.get<HitCounter>()->calls, 1);
        EXPECT_EQ(o.get<HitCounter>()->total, 2);
        e().runFrames(60);
        EXPECT_EQ(o.get<HitCounter>()->calls, 1);
        e().destroyNow(o);
    }
    {
        Object& o = make("SlideOnce");
        const Transform& body = o.findChild("Body")->transform();
        e().runFrames(30);
        EXPECT_NEAR(body.localPosition().y, -0.5f, 1e-3f);
        e().runFrames(60);
        EXPECT_FLOAT_EQ(body.localPosition().y, -1.f);
        e().destroyNow(o);
    }
    {
        // A transition from any state, and an event at the very start of the state it enters.
        Object& o = make("FallOrRise");
        e().runFrames(90);
        EXPECT_FALSE(o.findChild("Kick")->activeSelf());
        o.get<Animator>()->setTrigger("rise");
        e().runFrame();
        EXPECT_EQ(o.get<Animator>()->currentStateName(), "Rise");
        EXPECT_TRUE(o.findChild("Kick")->activeSelf());
        e().runFrame();
        EXPECT_EQ(o.get<HitCounter>()->total, 5);
        e().destroyNow(o);
    }
    {
        Object& o = make("FadeOnce");
        TestTint& tint = *o.get<TestTint>();
        e().runFrames(30);
        EXPECT_NEAR(tint.alpha, 0.5f, 1e-3f);
        e().runFrames(60);
        EXPECT_FLOAT_EQ(tint.alpha, 1.f);
        // A field is written when its value changes, not held: set from outside, it stays.
        tint.alpha = 0.25f;
        e().runFrame();
        EXPECT_FLOAT_EQ(tint.alpha, 0.25f);
    }
}
