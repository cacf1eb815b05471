// What clips drive: child transforms by path, the active flag of children, and registered
// fields of components (the colours, alphas, pointer flags and positions of UI panels).

#include "AnimTestScene.h"

using namespace engine;

TEST_F(AnimTest, AttackPoseAtKnownTimes) {
    // UnitAttack (1 s): arm pitch 0 → 90 → 0, arm scale steps to 2 at 0.5 s, arrow shown 0.25 … 0.95 s.
    const struct { float at; float pitch; float scale; bool arrow; } cases[] = {
        {0.1f, 18.f, 1.f, false}, {0.3f, 54.f, 1.f, true}, {0.6f, 72.f, 2.f, true}, {0.97f, 5.4f, 2.f, false},
    };
    Animator& a = makeUnit();
    a.setBool("Start", true);
    a.setBool("Attacking", true);
    e().time().setTimeScale(0.f);  // poses without time moving on
    Object& arm = *a.object().findPath("Body/Arm");
    Object& arrow = *a.object().findChild("Arrow");
    for (const auto& c : cases) {
        a.play("Attack", c.at);
        e().runFrame();
        EXPECT_NEAR(arm.transform().localEulerAngles().x, c.pitch, 1e-3f) << c.at;
        EXPECT_FLOAT_EQ(arm.transform().localScale().y, c.scale) << c.at;
        EXPECT_EQ(arrow.activeSelf(), c.arrow) << c.at;
    }
}

TEST_F(AnimTest, APanelFadesAndSlidesThroughItsFields) {
    Object& panel = e().createObject("Panel");
    TestTint& group = panel.add<TestTint>();
    TestTint& label = panel.addChild("Label").add<TestTint>();
    Object& grid = panel.addChild("Grid");
    Animator& a = panel.add<Animator>();
    a.setController(controller("Panel"));

    e().runFrame();  // default "Hidden"
    EXPECT_FLOAT_EQ(group.alpha, 0.f);
    EXPECT_FALSE(group.blocksPointer);
    EXPECT_FALSE(grid.activeSelf());

    a.setBool("show", true);
    e().runFrame();
    EXPECT_EQ(a.currentStateName(), "Shown");
    EXPECT_TRUE(grid.activeSelf());
    EXPECT_TRUE(group.blocksPointer);
    EXPECT_EQ(label.color, Color(1, 1, 1, 0));
    EXPECT_FLOAT_EQ(label.offset.x, -100.f);

    e().runFrames(15);  // half way through the 0.5 s fade
    EXPECT_NEAR(group.alpha, 0.5f, 1e-3f);
    EXPECT_NEAR(label.color.a, 0.5f, 1e-3f);
    EXPECT_NEAR(label.offset.x, -50.f, 0.01f);  // eased: the middle of a symmetric curve
    EXPECT_EQ(label.frame, 5);                  // whole-number fields get rounded values

    e().runFrames(20);
    EXPECT_FLOAT_EQ(group.alpha, 1.f);
    EXPECT_EQ(label.offset, glm::vec2(0.f));
    EXPECT_EQ(label.frame, 10);

    a.setBool("show", false);
    e().runFrame();
    EXPECT_FLOAT_EQ(group.alpha, 0.f);
    EXPECT_FALSE(group.blocksPointer);
    EXPECT_FALSE(grid.activeSelf());

    // Shown again: its constant pointer flag is written again although it did not change in "Shown".
    a.setBool("show", true);
    e().runFrame();
    EXPECT_TRUE(group.blocksPointer);
    EXPECT_TRUE(grid.activeSelf());
}

TEST_F(AnimTest, TracksOnMissingChildrenOrFieldsAreReportedAndSkipped) {
    Object& o = e().createObject("Waver");
    Object& body = o.addChild("Body");
    body.add<TestTint>();
    Animator& a = o.add<Animator>();
    a.setController(controller("BrokenTracks"));
    const char* expected[] = {
        "anim/BrokenTracks.json: /clips/Wave/tracks/0: no child \"Nope/Arm\" (Animator on \"Waver\")",
        "anim/BrokenTracks.json: /clips/Wave/tracks/1: TestTint has no field \"colour\"",
        "anim/BrokenTracks.json: /clips/Wave/tracks/2: field \"color\" of TestTint takes a list of 4",
        "anim/BrokenTracks.json: /clips/Wave/tracks/3: \"Body\" has no Missing",
    };
    for (const char* line : expected) EXPECT_TRUE(Log::contains(line, LogLevel::Error)) << line;
    EXPECT_EQ(Log::errorCount(), 4);

    e().runFrames(30);  // the good track still plays
    EXPECT_NEAR(body.transform().localPosition().y, 1.f, 1e-3f);
    EXPECT_EQ(Log::errorCount(), 4);  // bindings are resolved once, not per frame

    // A child added later is found by asking for the bindings again.
    body.addChild("Arm");
    o.addChild("Nope").addChild("Arm");
    a.rebind();
    EXPECT_EQ(Log::count("no child \"Nope/Arm\"", LogLevel::Error), 1);
}

TEST_F(AnimTest, ARemovedChildIsLeftAloneAndNothingElseBreaks) {
    Animator& a = makeUnit();
    a.object().add<HitCounter>();
    a.setBool("Start", true);
    a.setBool("Attacking", true);
    e().runFrame();
    Object& arm = *a.object().findPath("Body/Arm");
    e().destroy(arm);
    e().runFrames(20);
    EXPECT_EQ(a.object().findPath("Body/Arm"), nullptr);
    EXPECT_EQ(Log::errorCount(), 0) << (Log::lines().empty() ? "" : Log::lines().back().text);
    EXPECT_TRUE(a.object().findChild("Arrow")->activeSelf());  // clip time 0.67 s: shown
}
