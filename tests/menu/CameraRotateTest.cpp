// The menu's orbit camera: looking at the pivot, drag spin with decay, and the eased zoom toggle.

#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/constants.hpp>

#include "camera/CameraRotate.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTypes.h"
#include "engine/core/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"

namespace {
// Each test drives the orbit behaviour from outside: it queues input events, runs frames, then
// reads back the camera's position, its field of view and the behaviour's rotation speed. SetUp
// leaves the camera at (0, 5, -10) with its field of view already at the resting 40 degrees, so no
// zoom is pending when a test starts. Frames last 1/60 s unless a test changes that, and the
// expected numbers depend on it.
struct Orbit : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;
    engine::Camera* camera = nullptr;
    game::CameraRotate* rotate = nullptr;

    void SetUp() override {
        engine::Log::setEcho(false);
        engine::registerRenderTypes();
        engine::registerUiTypes();
        engine::Screen::setSize(800, 600);
        eng = std::make_unique<engine::Engine>();
        eng->newScene("Orbit");
        engine::Object& cam = eng->createObject("Camera");
        cam.transform().setPosition({0, 5, -10});
        camera = &cam.add<engine::Camera>();
        camera->fieldOfView = 40.f;
        // The behaviour moves a camera that is not on its own object.
        rotate = &eng->createObject("Rig").add<game::CameraRotate>();
        rotate->cam = &cam;
        engine::Input::get().setAxisScale("Mouse X", 0.1f);  // 10 pixels of movement read as 1
        queue(engine::InputEvent::pointerMove(at));  // the pointer's first position is no movement
        eng->runFrame();
    }
    engine::Transform& t() { return camera->object().transform(); }
    /// The camera's bearing around the vertical axis through the origin [Unit: deg].
    float bearing() {
        // The start position gives atan2(0, -10) = 180 degrees, right where the result wraps to
        // -180, so a difference between two bearings has to be wrapped as well.
        const glm::vec3 p = t().position();
        return glm::degrees(std::atan2(p.x, p.z));
    }
    void queue(const engine::InputEvent& e) { engine::Input::get().queue(e); }
    /// One frame in which button `b` is held and the pointer moves by `dx` pixels.
    glm::vec2 at{400, 300};
    void drag(float dx, int b = 0) {
        // The button stays down afterwards: the caller queues the buttonUp, and a second call
        // carries on the same hold. The movement counts from `at`, so `at` must match the
        // pointer's last position for `dx` to be what the frame sees.
        queue(engine::InputEvent::buttonDown(b));
        at.x += dx;
        queue(engine::InputEvent::pointerMove(at));
        eng->runFrame();
    }
};
}  // namespace

TEST_F(Orbit, WithoutInputItLooksAtThePivotAndEasesTowardTheNormalView) {
    camera->fieldOfView = 60.f;
    eng->runFrame();
    const glm::vec3 toPivot = glm::normalize(glm::vec3(0, 1, 0) - t().position());
    EXPECT_NEAR(glm::dot(t().forward(), toPivot), 1.f, 1e-5f);
    EXPECT_NEAR(std::abs(t().right().y), 0.f, 1e-5f) << "world up stays up: no roll";
    EXPECT_NEAR(camera->fieldOfView, 60.f - 20.f / 12.f, 1e-4f) << "frame time 1/60 × smooth 5 of the gap";
    // Each frame keeps 11/12 of the gap, so after 300 frames practically nothing is left of the 20
    // degrees.
    eng->runFrames(300);
    EXPECT_NEAR(camera->fieldOfView, 40.f, 0.01f);
    EXPECT_NEAR(bearing(), 180.f, 1e-3f) << "no spin without a drag";
}

TEST_F(Orbit, EachRightClickFlipsTheZoom) {
    queue(engine::InputEvent::buttonDown(1));
    eng->runFrame();
    // The press itself flips the target from 40 to 22, and the same frame already closes 1/12 of
    // the 18 degrees: 38.5.
    EXPECT_NEAR(camera->fieldOfView, 40.f - 18.f / 12.f, 1e-4f);
    // Without this release the next buttonDown would not be a new press. The zoom then settles at
    // 22, so the way back starts from a known value.
    queue(engine::InputEvent::buttonUp(1));
    eng->runFrames(300);
    EXPECT_NEAR(camera->fieldOfView, 22.f, 0.01f);
    queue(engine::InputEvent::buttonDown(1));
    eng->runFrame();
    EXPECT_NEAR(camera->fieldOfView, 22.f + 18.f / 12.f, 1e-3f);
    queue(engine::InputEvent::buttonUp(1));
    eng->runFrames(300);
    EXPECT_NEAR(camera->fieldOfView, 40.f, 0.01f);
}

TEST_F(Orbit, ADragAddsSpeedByThePowerOneAndAHalfInItsDirection) {
    struct Case {
        float pixels;  // this frame's pointer movement
        int button;
        float turn;    // degrees turned this frame
    };
    // m = 4: |4|^1.5 = 8, eased by 1/6 before turning: 8 × 5/6.
    for (const Case c : {Case{40, 0, 8.f * 5.f / 6.f}, Case{-40, 0, -8.f * 5.f / 6.f}, Case{40, 1, 8.f * 5.f / 6.f},
                         Case{10, 0, 5.f / 6.f}}) {
        SCOPED_TRACE(std::to_string(c.pixels) + " px with button " + std::to_string(c.button));
        rotate->rotationVelocity = {0, 0};
        // Read anew for each case, because the run-down of the previous spin has turned the camera
        // further.
        const float before = bearing();
        drag(c.pixels, c.button);
        // From 180 a turn of 6.67 reads as -173.33; the raw difference of -353.33 wraps back to
        // 6.67.
        EXPECT_NEAR(std::remainder(bearing() - before, 360.f), c.turn, 1e-3f);
        EXPECT_NEAR(rotate->rotationVelocity.x, c.turn, 1e-4f);
        queue(engine::InputEvent::buttonUp(c.button));
        eng->runFrames(240);  // the spin runs down
        EXPECT_NEAR(rotate->rotationVelocity.x, 0.f, 1e-3f);
        const glm::vec3 p = t().position();
        EXPECT_NEAR(p.y, 5.f, 1e-3f);
        EXPECT_NEAR(glm::length(glm::vec2(p.x, p.z)), 10.f, 1e-3f) << "it circles the origin";
    }
}

TEST_F(Orbit, WithoutAButtonOrAtLongFramesItDoesNotSpin) {
    const float before = bearing();
    queue(engine::InputEvent::pointerMove({480, 300}));
    eng->runFrame();
    EXPECT_NEAR(bearing(), before, 1e-4f) << "moving without a button held";
    // The easing takes 1/6 of the speed in 1/60 s, a rate of 10 per second, so at 0.1 s it takes
    // all of it.
    eng->setFixedFrameTime(0.1f);
    drag(60.f);
    EXPECT_EQ(rotate->rotationVelocity.x, 0.f);
    EXPECT_NEAR(bearing(), before, 1e-4f) << "the easing clears the speed before the turn";
}

TEST_F(Orbit, ADragThatBeganOnTheUiMovesTheControlNotTheCamera) {
    // A panel over the left half of the screen.
    engine::Object& canvas = eng->createObject("Canvas");
    canvas.add<engine::Canvas>().referenceResolution = {800, 600};
    canvas.add<engine::RectTransform>();
    engine::Object& panel = canvas.addChild("Panel");
    auto& r = panel.add<engine::RectTransform>();
    r.anchorMin = {0, 0};
    // Half of 800 wide and full height: x from 0 to 400.
    r.anchorMax = {0.5f, 1};
    r.sizeDelta = {0, 0};
    panel.add<engine::Image>();
    for (int b : {0, 1}) {
        SCOPED_TRACE(b);
        at = {200, 300};  // over the panel
        queue(engine::InputEvent::pointerMove(at));
        // The jump to the panel gets a frame of its own, so it is not counted as drag movement.
        eng->runFrame();
        const float before = bearing();
        drag(40.f, b);
        // The pointer goes from 200 to 240 to 280, still on the panel: the hold must stay with the
        // UI after its first frame too.
        drag(40.f, b);
        EXPECT_NEAR(bearing(), before, 1e-4f);
        queue(engine::InputEvent::buttonUp(b));
        eng->runFrames(3);
        at = {600, 300};  // beside it
        queue(engine::InputEvent::pointerMove(at));
        eng->runFrame();
        drag(40.f, b);
        EXPECT_GT(rotate->rotationVelocity.x, 1.f);
        queue(engine::InputEvent::buttonUp(b));
        // The spin has to run down before the next button's bearing check, which expects a camera
        // at rest.
        eng->runFrames(240);
    }
}
