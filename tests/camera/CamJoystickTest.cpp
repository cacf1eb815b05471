// The mobile camera joystick on the small test level, loaded as on a touch screen: the knob,
// pinch and swipe, the troop panel that blocks the gestures, and the level's mobile set-up.

#include "LevelFixture.h"

#include "camera/CamJoystick.h"
#include "engine/anim/Animator.h"
#include "engine/core/Screen.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

using engine::InputEvent;
using T = InputEvent::Type;

struct Joystick : LevelFixture {
    // The joystick's 200 × 200 background is pivoted at its bottom-left corner, at (1000, 20).
    static constexpr glm::vec2 corner{1000.f, 20.f};

    Joystick() { engine::Screen::setTouchScreen(true); }
    ~Joystick() override { engine::Screen::setTouchScreen(false); }

    game::CamJoystick& joystick() { return *eng->find("Canvas/Camera Joystick")->get<game::CamJoystick>(); }
    glm::vec2 knobAt() { return eng->find("Canvas/Camera Joystick/Knob")->get<engine::RectTransform>()->anchoredPosition; }
    engine::Transform& rig() { return eng->find("Mobile Camera")->transform(); }
    engine::Object* indicator() { return eng->find("Canvas/Camera Joystick/Zoom"); }
    float fov() { return engine::Camera::main()->fieldOfView; }
    void hideTroopPanel() {
        placement().showHideLeftPanel();
        ASSERT_TRUE(placement().leftPanelAnimator->getBool("hide panel"));
        frames(1);  // no finger down: gestures may begin
    }
    void touch(T type, int finger, glm::vec2 p) { engine::Input::get().queue(InputEvent::touch(type, finger, p)); }
    /// Two fingers down, then their distance changes by `by` pixels in one frame.
    void pinch(float by) {
        touch(T::TouchBegin, 0, {300, 400});
        touch(T::TouchBegin, 1, {700, 400});
        frames(1);
        touch(T::TouchMove, 1, {700 + by, 400});
        frames(1);
    }
    void liftBoth() {
        touch(T::TouchEnd, 0, {300, 400});
        touch(T::TouchEnd, 1, {700, 400});
        frames(2);
    }
    /// One finger pressed at `from` and moved to `to` (kept down).
    void swipe(glm::vec2 from, glm::vec2 to) {
        touch(T::TouchBegin, 0, from);
        frames(1);
        touch(T::TouchMove, 0, to);
        frames(1);
    }
};

TEST_F(Joystick, ALevelWithAJoystickSetsUpForTouch) {
    load();
    game::CharacterPlacement& p = placement();
    EXPECT_TRUE(p.mobile);
    EXPECT_TRUE(p.levelData->grid);
    EXPECT_EQ(p.gridButtonText->text, "3D view");
    EXPECT_TRUE(p.grid->getBool("show")) << "the grid view is shown from the start";
    EXPECT_FALSE(p.eraseButton->object().activeInHierarchy()) << "no erase button on a touch screen";
    ASSERT_NE(engine::Camera::main(), nullptr);
    EXPECT_EQ(engine::Camera::main()->object().parent(), eng->find("Mobile Camera"))
        << "the main camera rides on the rig";
    EXPECT_EQ(p.NomalCamera.get(), &engine::Camera::main()->object());
}

TEST_F(Joystick, TheSameLevelOnADesktopHasNoJoystick) {
    engine::Screen::setTouchScreen(false);
    load();
    EXPECT_FALSE(placement().mobile);
    EXPECT_FALSE(eng->find("Canvas/Camera Joystick"));
    EXPECT_FALSE(eng->find("Mobile Camera"));
    EXPECT_EQ(engine::Camera::main()->object().parent(), nullptr);
    EXPECT_TRUE(placement().eraseButton->object().activeInHierarchy());
}

TEST_F(Joystick, ThePressPositionSetsTheDirectionAndTheKnob) {
    load();
    const struct { const char* what; glm::vec2 local; glm::vec3 direction; glm::vec2 knob; } cases[] = {
        {"right of the centre", {150, 100}, {0.5f, 0, 0}, {40, 0}},
        {"the top-right corner, cut to length 1", {200, 200}, {0.70711f, 0, 0.70711f}, {56.569f, 56.569f}},
        {"the centre", {100, 100}, {0, 0, 0}, {0, 0}},
        {"the bottom edge", {100, 0}, {0, 0, -1}, {0, -80}},
    };
    for (const auto& c : cases) {
        engine::Input::get().queue(InputEvent::pointerMove(corner + c.local));
        press();
        frames(1);
        EXPECT_TRUE(joystick().knobHeld()) << c.what;
        const glm::vec3 d = joystick().knobDirection();
        EXPECT_NEAR(d.x, c.direction.x, 1e-4f) << c.what;
        EXPECT_EQ(d.y, 0.f) << c.what;
        EXPECT_NEAR(d.z, c.direction.z, 1e-4f) << c.what;
        EXPECT_NEAR(knobAt().x, c.knob.x, 1e-2f) << c.what;
        EXPECT_NEAR(knobAt().y, c.knob.y, 1e-2f) << c.what;
        release();
        frames(1);
    }
}

TEST_F(Joystick, TheKnobSlidesTheRigAndReleasingStopsItAtOnce) {
    load();
    const glm::vec3 start = rig().position();
    const glm::vec3 right = rig().right();
    engine::Input::get().queue(InputEvent::pointerMove(corner + glm::vec2(150, 100)));
    press();
    frames(1);
    frames(59);  // one second of knob at half deflection, sensitivity −10: 5 m to the right
    EXPECT_NEAR(glm::dot(rig().position() - start, right), 5.f, 0.01f);
    // Dragging on off the base keeps steering: the knob stops at its edge.
    engine::Input::get().queue(InputEvent::pointerMove(corner + glm::vec2(600, 100)));
    frames(1);
    EXPECT_NEAR(joystick().knobDirection().x, 1.f, 1e-4f);
    release();
    frames(1);
    EXPECT_EQ(joystick().knobDirection(), glm::vec3(0.f));
    EXPECT_EQ(knobAt(), glm::vec2(0.f));
    EXPECT_FALSE(joystick().knobHeld());
    const glm::vec3 stopped = rig().position();
    frames(10);
    EXPECT_EQ(rig().position(), stopped) << "no easing after the release";
    // At a time scale of 0 the knob moves nothing.
    eng->time().setTimeScale(0.f);
    engine::Input::get().queue(InputEvent::pointerMove(corner + glm::vec2(150, 100)));
    press();
    frames(5);
    EXPECT_EQ(rig().position(), stopped);
}

TEST_F(Joystick, APinchChangesTheViewWithinItsLimitsAndShowsTheIndicator) {
    load();
    hideTroopPanel();
    const struct { const char* what; float fovBefore; float by; float after; float afterNext; } cases[] = {
        {"fingers 100 px closer widen the view by 1°", 60.f, -100.f, 61.f, 62.f},
        {"at 99.5 the step is still taken, the next is not", 99.5f, -100.f, 100.5f, 100.5f},
        {"fingers apart narrow the view", 60.f, 200.f, 58.f, 56.f},
        {"at 15.5 the step is still taken, the next is not", 15.5f, 100.f, 14.5f, 14.5f},
        {"at exactly 100 the view widens no more", 100.f, -100.f, 100.f, 100.f},
        {"at exactly 15 it narrows no more", 15.f, 100.f, 15.f, 15.f},
    };
    for (const auto& c : cases) {
        engine::Camera::main()->fieldOfView = c.fovBefore;
        pinch(c.by);
        EXPECT_NEAR(fov(), c.after, 1e-4f) << c.what;
        ASSERT_NE(indicator(), nullptr) << c.what << ": shown during the pinch";
        EXPECT_NEAR(indicator()->get<engine::Slider>()->value(), std::clamp(c.after, 15.f, 100.f), 1e-4f) << c.what;
        touch(T::TouchMove, 1, {700 + 2 * c.by, 400});
        frames(1);
        EXPECT_NEAR(fov(), c.afterNext, 1e-4f) << c.what;
        liftBoth();
        EXPECT_EQ(indicator(), nullptr) << c.what << ": hidden once the pinch ends";
    }
}

TEST_F(Joystick, ASwipeTurnsTheRigOnlyWhenNoKnobAndNoPinchHoldIt) {
    load();
    hideTroopPanel();
    const float yaw0 = rig().eulerAngles().y;
    // 100 px to the right at 0.5°/px.
    swipe({700, 400}, {800, 400});
    EXPECT_NEAR(std::remainder(rig().eulerAngles().y - yaw0 - 50.f, 360.f), 0.f, 1e-3f);
    EXPECT_NEAR(rig().eulerAngles().x, 0.f, 1e-3f);
    // Swiping on over the joystick keeps turning: its press happened elsewhere.
    touch(T::TouchMove, 0, corner + glm::vec2(100, 100));
    frames(1);
    EXPECT_FALSE(joystick().knobHeld());
    EXPECT_NEAR(std::remainder(rig().eulerAngles().y - yaw0 - (1100.f - 700.f) * 0.5f, 360.f), 0.f, 1e-3f);
    touch(T::TouchEnd, 0, corner + glm::vec2(100, 100));
    frames(2);

    // A drag that starts on the knob does not turn the rig.
    const float yaw1 = rig().eulerAngles().y;
    swipe(corner + glm::vec2(100, 100), corner + glm::vec2(-300, 100));
    EXPECT_TRUE(joystick().knobHeld());
    EXPECT_NEAR(rig().eulerAngles().y, yaw1, 1e-3f);
    touch(T::TouchEnd, 0, corner + glm::vec2(-300, 100));
    frames(2);

    // After a pinch, the finger left on the screen does not turn the rig until all are lifted.
    pinch(-50.f);
    touch(T::TouchEnd, 1, {650, 400});
    frames(1);
    touch(T::TouchMove, 0, {500, 400});
    frames(2);
    EXPECT_NEAR(rig().eulerAngles().y, yaw1, 1e-3f);
    touch(T::TouchEnd, 0, {500, 400});
    frames(2);
    swipe({500, 400}, {480, 400});
    EXPECT_NEAR(std::remainder(rig().eulerAngles().y - yaw1 + 10.f, 360.f), 0.f, 1e-3f) << "free again";
}

TEST_F(Joystick, TheShownTroopPanelBlocksPinchAndSwipeButNotTheKnob) {
    load();
    hideTroopPanel();
    pinch(-100.f);  // the indicator is shown …
    placement().showHideLeftPanel();  // … and the panel comes back with both fingers still down
    ASSERT_FALSE(placement().leftPanelAnimator->getBool("hide panel"));
    const float before = fov();
    touch(T::TouchMove, 1, {400, 400});
    frames(1);
    EXPECT_EQ(fov(), before) << "no pinch";
    liftBoth();
    EXPECT_NE(indicator(), nullptr) << "the indicator keeps its last state";

    const float yaw = rig().eulerAngles().y;
    swipe({700, 400}, {900, 400});
    EXPECT_NEAR(rig().eulerAngles().y, yaw, 1e-3f) << "no swipe";
    touch(T::TouchEnd, 0, {900, 400});
    frames(2);

    const glm::vec3 at = rig().position();
    touch(T::TouchBegin, 0, corner + glm::vec2(150, 100));
    frames(10);
    EXPECT_GT(glm::distance(rig().position(), at), 0.5f) << "the knob still slides the rig";
}
