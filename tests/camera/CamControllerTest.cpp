// The free camera on the small test level: keys, wheel and middle-button turning with the
// shared tuning, its step at each time scale, the freeze while the grid view is shown, and the
// tuning it takes when no settings panel has run.

#include "LevelFixture.h"

#include <glm/gtc/epsilon.hpp>

#include "camera/CamController.h"
#include "engine/anim/Animator.h"

using game::CamController;

namespace {
// Drives CamController through queued input and whole frames, then checks the camera's position,
// its angles and the controller's own step. The tuning lives in static members of CamController,
// shared by all cameras and surviving a level load, so a test writes it first and loads the level
// afterwards. The tuningApplied flag tells the controller whether those values stand or must be
// fetched from the preference store when it starts. The last test needs no level: it checks the
// tuning ranges that supply the defaults.
struct Tuning { float move, zoom, sensitivity, clamp; };
// Also raises tuningApplied, as if the settings panel had run. Without it the controller's start
// would replace these values with stored or default ones.
void setTuning(const Tuning& t) {
    CamController::movespeed = t.move;
    CamController::zoomSpeed = t.zoom;
    CamController::mouseSensitivity = t.sensitivity;
    CamController::clampAngle = t.clamp;
    CamController::tuningApplied = true;
}
}  // namespace

struct FreeCamera : LevelFixture {
    engine::Object* cam = nullptr;
    CamController* controller = nullptr;

    // The flag is static and would otherwise leak into the next test, whose camera would then skip
    // fetching its tuning.
    ~FreeCamera() override { CamController::tuningApplied = false; }

    /// The level, with a free camera on its main camera turned to (pitch, yaw).
    void loadWithCamera(float pitch, float yaw) {
        load();
        cam = eng->find("Main Camera");
        // A failed ASSERT returns from this helper only, not from the calling test.
        ASSERT_NE(cam, nullptr);
        cam->transform().setEulerAngles({pitch, yaw, 0.f});
        controller = &cam->add<CamController>();
        // Spends the frame in which the controller starts, so that tests measure from a running
        // camera.
        frames(1);  // its start step
    }
    glm::vec3 position() const { return cam->transform().position(); }
    glm::vec3 euler() const { return cam->transform().eulerAngles(); }
    /// Holds a key for exactly one frame.
    void holdOneFrame(const char* k) {
        key(k, true);
        frames(1);
        key(k, false);
        // This frame takes in the release. Callers expect exactly one step of movement, so it must
        // add none.
        frames(1);
    }
    /// Drags with the middle button by (dx, dy) pixels in one frame.
    void middleDrag(glm::vec2 from, glm::vec2 by) {
        engine::Input::get().queue(engine::InputEvent::pointerMove(from));
        // The jump to the starting point gets a frame of its own, before the button goes down, so
        // it does not count as part of the drag.
        frames(1);
        press(2);
        frames(1);
        engine::Input::get().queue(engine::InputEvent::pointerMove(from + by));
        frames(1);
        release(2);
        frames(1);
    }
};

TEST_F(FreeCamera, KeysMoveInTheCamerasOwnPlaneAndTheWheelAlongItsView) {
    setTuning({12.f, 6000.f, 100.f, 80.f});
    loadWithCamera(45.f, 0.f);
    // 12 m/s for one frame at 60 frames a second: 0.2 m.
    const float step = 12.f / 60.f;
    // The directions are read once, up front. That holds because keys only shift the camera and
    // never turn it. With a pitch of 45° the camera's up differs from the world's, so a move along
    // the world axis would fail.
    const struct { const char* key; glm::vec3 along; } cases[] = {
        {"d", cam->transform().right()}, {"a", -cam->transform().right()},
        {"w", cam->transform().up()},    {"s", -cam->transform().up()},
    };
    for (const auto& c : cases) {
        const glm::vec3 before = position();
        holdOneFrame(c.key);
        EXPECT_TRUE(glm::all(glm::epsilonEqual(position() - before, c.along * step, 1e-4f))) << c.key;
    }
    // Opposite keys cancel.
    const glm::vec3 before = position();
    key("a", true);
    key("d", true);
    frames(1);
    key("a", false);
    key("d", false);
    frames(1);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(position(), before, 1e-4f)));
    // One notch forward: 0.1 axis units × 6000 × 1/60 s = 10 m along the view.
    const glm::vec3 forward = cam->transform().forward();
    engine::Input::get().queue(engine::InputEvent::wheelBy(1.f));
    frames(1);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(position() - before, forward * 10.f, 1e-3f)));
}

TEST_F(FreeCamera, MiddleButtonTurnsAndClampsThePitch) {
    struct Case {
        const char* what;
        Tuning      tuning;
        glm::vec2   pitchYaw;  ///< authored
        glm::vec2   drag;      ///< pixels; up is positive
        glm::vec2   expected;  ///< pitch, yaw after the drag (each 0 … 360)
    };
    // In the second row 600 px down would add 100° to the 70° of pitch, and the limit holds it at
    // 80. The third row drags by nothing: holding the button is enough to apply the limit to 350.
    // In the last row the limit itself is 0, and a sensitivity of 0 leaves the yaw alone.
    const Case cases[] = {
        // 100 × 0.1 × 60 px × 1/60 s = 10° of yaw; moving up 30 px lowers the pitch by 5°.
        {"a drag right and up", {12, 6000, 100, 80}, {20, 30}, {60, 30}, {15, 40}},
        {"the pitch stops at the limit", {12, 6000, 100, 80}, {70, 0}, {0, -600}, {80, 0}},
        {"a slight upward pitch reads 350 and jumps to the limit", {12, 6000, 100, 80}, {-10, 0}, {0, 0}, {80, 0}},
        {"no tuning: the pitch falls to 0 and the yaw stays", {0, 0, 0, 0}, {30, 45}, {50, 50}, {0, 45}},
    };
    for (const Case& c : cases) {
        setTuning(c.tuning);
        loadWithCamera(c.pitchYaw.x, c.pitchYaw.y);
        middleDrag({640, 360}, c.drag);
        const glm::vec3 e = euler();
        // remainder folds the difference into -180 … 180, so a reading of 359.98 against an
        // expected 0 counts as -0.02 and not as a full turn.
        EXPECT_NEAR(std::remainder(e.x - c.expected.x, 360.f), 0.f, 0.05f) << c.what;
        EXPECT_NEAR(std::remainder(e.y - c.expected.y, 360.f), 0.f, 0.05f) << c.what;
        EXPECT_NEAR(e.z, 0.f, 0.05f) << c.what;
    }
}

TEST_F(FreeCamera, TheStepFollowsTheTimeScaleAndIsAThirtiethOfASecondWhilePaused) {
    // With a speed of 12 the distances are 0.2, 0.4, 0.4 and 0.1 m. A scale of 0 does not stop the
    // camera: it gets a fixed step instead.
    const struct { float timeScale; float expected; } cases[] = {
        {1.f, 12.f / 60.f},
        {2.f, 2.f * 12.f / 60.f},
        {0.f, 12.f * 0.033333335f},  // the settings panel open, or the game paused
        {0.5f, 0.5f * 12.f / 60.f},
    };
    for (const auto& c : cases) {
        setTuning({12.f, 6000.f, 100.f, 80.f});
        loadWithCamera(45.f, 0.f);
        eng->time().setTimeScale(c.timeScale);
        // Lets one frame pass under the new scale before the starting point is taken.
        frames(1);
        const glm::vec3 before = position();
        holdOneFrame("d");
        EXPECT_NEAR(glm::distance(position(), before), c.expected, 1e-5f) << "time scale " << c.timeScale;
    }
}

TEST_F(FreeCamera, WithNoTuningKeysAndWheelDoNothing) {
    setTuning({0, 0, 0, 0});
    loadWithCamera(45.f, 0.f);
    const glm::vec3 before = position();
    key("d", true);
    key("w", true);
    engine::Input::get().queue(engine::InputEvent::wheelBy(3.f));
    frames(3);
    // Exact equality is meant: speeds of 0 must add nothing at all, not merely little.
    EXPECT_EQ(position(), before);
}

TEST_F(FreeCamera, TheShownGridViewFreezesEverythingAndKeepsTheLastStep) {
    setTuning({12.f, 6000.f, 100.f, 80.f});
    loadWithCamera(45.f, 0.f);
    eng->time().setTimeScale(2.f);
    frames(1);
    EXPECT_FLOAT_EQ(controller->frameStep(), 2.f / 60.f);
    placement().grid->setBool("show", true);
    eng->time().setTimeScale(0.f);
    const glm::vec3 before = position();
    const glm::vec3 turned = euler();
    // Stays down through the drag and beyond; the last part of the test relies on it.
    key("d", true);
    engine::Input::get().queue(engine::InputEvent::wheelBy(2.f));
    // Runs four frames, so key, wheel and drag all reach the controller while the grid view is
    // shown.
    middleDrag({640, 360}, {80, 80});
    EXPECT_EQ(position(), before);
    EXPECT_EQ(euler(), turned);
    EXPECT_FLOAT_EQ(controller->frameStep(), 2.f / 60.f) << "the step of the last free frame";
    placement().grid->setBool("show", false);
    frames(1);
    // The time scale is still 0, so this one frame moves by the paused step: 12 × 0.0333 = 0.4 m.
    EXPECT_GT(glm::distance(position(), before), 0.1f) << "free again, still holding d";
    EXPECT_FLOAT_EQ(controller->frameStep(), 0.033333335f);
}

// Without the menu (a --scene run, the demo, tests) the settings panel never wrote the tuning.
TEST_F(FreeCamera, WithoutTheSettingsPanelTheTuningComesFromTheStoreOrTheDefaults) {
    struct Case {
        const char* what;
        bool        panelRan;
        // In the order of the keys array below: move, zoom, sensitivity, clamp.
        float       stored[4];  ///< 0: not stored
        Tuning      expected;
    };
    const Case cases[] = {
        {"an empty store gives the panel's defaults", false, {0, 0, 0, 0},
         {game::camMoveSpeedRange.defaultValue, game::camZoomSpeedRange.defaultValue,
          game::camMouseSensitivityRange.defaultValue, game::camClampAngleRange.defaultValue}},
        {"stored settings are taken", false, {20, 3000, 50, 60}, {20, 3000, 50, 60}},
        {"no stored move speed counts as an empty store", false, {0, 3000, 50, 60},
         {game::camMoveSpeedRange.defaultValue, game::camZoomSpeedRange.defaultValue,
          game::camMouseSensitivityRange.defaultValue, game::camClampAngleRange.defaultValue}},
        {"what the panel wrote stands", true, {20, 3000, 50, 60}, {5, 500, 10, 30}},
    };
    const char* keys[] = {"camMoveSpeed", "camZoomSpeed", "camMouseSensitivity", "camClampAngle"};
    for (const Case& c : cases) {
        // Clears what the previous case stored; a key left over would turn an empty store into a
        // filled one.
        engine::prefs().deleteAll();
        for (int i = 0; i < 4; ++i)
            if (c.stored[i] != 0.f) engine::prefs().setFloat(keys[i], c.stored[i]);
        // Values that differ from every stored set, standing for what the panel wrote. They
        // survive only in the case where the panel ran.
        setTuning({5, 500, 10, 30});
        // Must follow setTuning, which raises the flag itself.
        CamController::tuningApplied = c.panelRan;
        loadWithCamera(45.f, 0.f);
        EXPECT_FLOAT_EQ(CamController::movespeed, c.expected.move) << c.what;
        EXPECT_FLOAT_EQ(CamController::zoomSpeed, c.expected.zoom) << c.what;
        EXPECT_FLOAT_EQ(CamController::mouseSensitivity, c.expected.sensitivity) << c.what;
        EXPECT_FLOAT_EQ(CamController::clampAngle, c.expected.clamp) << c.what;
        // Raised after the start in either case, whether the controller fetched the tuning or
        // found it in place.
        EXPECT_TRUE(CamController::tuningApplied) << c.what;
        // Counted after the start, so the check below covers the frames in which the camera moves.
        const size_t storedKeys = engine::prefs().entries().size();
        holdOneFrame("d");
        EXPECT_EQ(engine::prefs().entries().size(), storedKeys) << c.what << ": the camera never writes the store";
    }
}

TEST(CamTuningRanges, DefaultsLieInTheirRangesAndGiveAPleasantCamera) {
    for (const game::CamTuningRange& r : {game::camMoveSpeedRange, game::camZoomSpeedRange,
                                          game::camMouseSensitivityRange, game::camClampAngleRange}) {
        // A stored move speed of 0 makes the controller ignore the other three stored values too,
        // so no setting may reach 0.
        EXPECT_GT(r.min, 0.f) << r.key << ": a stored 0 reads as an empty store";
        EXPECT_LE(r.min, r.defaultValue) << r.key;
        EXPECT_LE(r.defaultValue, r.max) << r.key;
    }
    EXPECT_GE(game::camMoveSpeedRange.defaultValue, 10.f);
    EXPECT_LE(game::camMoveSpeedRange.defaultValue, 15.f);
    EXPECT_LT(game::camClampAngleRange.max, 90.f) << "never straight up or down";
    // At 60 frames a second one notch moves zoomSpeed × 0.1 / 60: a 60 m field in 4 to 8 notches.
    const float notch = game::camZoomSpeedRange.defaultValue * 0.1f / 60.f;
    // The two bounds keep a notch between 7.5 and 15 m, that is a default zoom speed between 4500
    // and 9000.
    EXPECT_GE(60.f / notch, 4.f);
    EXPECT_LE(60.f / notch, 8.f);
}
