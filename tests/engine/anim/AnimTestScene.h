#pragma once
// A fresh headless engine per test reading the controllers and clips under this folder's
// content/, plus two small test types: a component with UI-like fields and a behaviour that
// counts the animation event "Hit".

#include <gtest/gtest.h>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

/// Fields of the kinds UI components have: a colour, an alpha, a pointer flag, a position.
struct TestTint final : engine::Component {
    engine::Color color;
    float     alpha = 1.f;
    bool      blocksPointer = true;
    glm::vec2 offset{0.f};
    int       frame = 0;
    static void describe(engine::Fields<TestTint>& f) {
        f.field("color", &TestTint::color).field("alpha", &TestTint::alpha);
        f.field("blocksPointer", &TestTint::blocksPointer).field("offset", &TestTint::offset).field("frame", &TestTint::frame);
    }
};

struct HitCounter final : engine::Behaviour {
    int calls = 0;
    int total = 0;
    void Hit(int amount) { ++calls; total += amount; }
    static void describe(engine::Fields<HitCounter>& f) { f.op("Hit", &HitCounter::Hit); }
};

struct AnimTest : ::testing::Test {
    AnimTest() {
        engine::Log::setEcho(false);
        engine::Log::clear();
        engine::registerAnimTypes();
        engine::registerType<TestTint>("TestTint");
        engine::registerType<HitCounter>("TestHitCounter");
        engine::EngineOptions options;
        options.contentDir = SKIRMISH_TEST_DIR "/content";
        eng = std::make_unique<engine::Engine>(options);
        eng->newScene("Test");
    }
    ~AnimTest() override { eng.reset(); }
    engine::Engine& e() { return *eng; }

    static std::shared_ptr<engine::AnimatorController> controller(const char* name) {
        std::string error;
        auto c = engine::Assets::get<engine::AnimatorController>(name, error);
        EXPECT_TRUE(c) << error;
        return c;
    }
    /// A unit: Body (with Arm under it) and Arrow as children, the "Unit" controller.
    engine::Animator& makeUnit(const char* name = "Unit") {
        engine::Object& o = e().createObject(name);
        o.addChild("Body").addChild("Arm");
        o.addChild("Arrow");
        engine::Animator& a = o.add<engine::Animator>();
        a.setController(controller("Unit"));
        return a;
    }
    std::unique_ptr<engine::Engine> eng;
};
