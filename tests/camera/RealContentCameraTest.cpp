// The cameras on the game's own level scenes, reached without the menu: on a desktop an input
// script pans, zooms and turns the free camera; on a touch screen a scripted pinch widens the
// view and shows the indicator, a swipe turns the rig, and placing by touch still works.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Registration.h"
#include "camera/CamController.h"
#include "camera/CamJoystick.h"
#include "engine/anim/Animator.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/input/InputScript.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Camera.h"
#include "engine/ui/Slider.h"
#include "menu/Settings.h"
#include "placement/CharacterPlacement.h"
#include "placement/LevelData.h"

namespace {
struct LevelRun : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;

    void start(bool touch, const char* scene) {
        eng.reset();
        engine::Log::setEcho(false);
        engine::Log::clear();
        engine::Screen::setTouchScreen(touch);
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
        game::CamController::movespeed = game::CamController::zoomSpeed = 0.f;
        game::CamController::mouseSensitivity = game::CamController::clampAngle = 0.f;
        game::CamController::tuningApplied = false;  // no menu ran in this process
        eng = std::make_unique<engine::Engine>();
        app::registerAllTypes();
        ASSERT_TRUE(eng->loadSceneNow(scene));
        eng->runFrame();
    }
    ~LevelRun() override {
        eng.reset();
        engine::Screen::setTouchScreen(false);
        game::CamController::tuningApplied = false;
    }
    void play(const std::string& script) {
        std::string error;
        auto s = engine::InputScript::parse(script, "script", error);
        ASSERT_TRUE(s) << error;
        engine::Input::get().addSource(std::move(s));
    }
    glm::vec2 centreOf(const engine::Object& o) {
        glm::vec2 p;
        std::string error;
        EXPECT_TRUE(engine::Input::locateTarget(o, p, error)) << error;
        return p;
    }
    /// A tap (a finger down and up a frame later) as the events of a script, from `frame` on.
    static std::string tap(glm::vec2 p, int frame) {
        std::string s = "{\"frame\": " + std::to_string(frame) + ", \"type\": \"touchBegin\", \"finger\": 0, \"position\": [";
        s += std::to_string(p.x) + ", " + std::to_string(p.y) + "]},\n";
        s += "{\"frame\": " + std::to_string(frame + 1) + ", \"type\": \"touchEnd\", \"finger\": 0}";
        return s;
    }
    game::CharacterPlacement& placement() { return *game::CharacterPlacement::instance; }
};
}  // namespace

// Every scene that plays a level of the catalogue, once each (read with a running engine).
std::vector<std::string> levelScenes() {
    std::vector<std::string> scenes;
    if (auto data = game::LevelData::load())
        for (const auto& level : data->levels)
            if (std::find(scenes.begin(), scenes.end(), level.scene) == scenes.end()) scenes.push_back(level.scene);
    return scenes;
}

TEST_F(LevelRun, OnADesktopAScriptPansZoomsAndTurnsTheFreeCamera) {
    start(false, "Green Valley");
    const std::vector<std::string> scenes = levelScenes();
    ASSERT_GE(scenes.size(), 2u);
    for (const std::string& name : scenes) {
    SCOPED_TRACE(name);
    const char* scene = name.c_str();
    start(false, scene);
    EXPECT_FALSE(placement().mobile);
    EXPECT_FALSE(eng->find("Mobile Controls"));
    EXPECT_FLOAT_EQ(game::CamController::movespeed, game::camMoveSpeedRange.defaultValue) << "not a dead camera";
    engine::Object* rig = eng->find("Camera Rig");
    ASSERT_NE(rig, nullptr);
    ASSERT_EQ(engine::Camera::main()->object().parent(), rig);
    const glm::vec3 start = rig->transform().position();
    const glm::vec3 right = rig->transform().right(), forward = rig->transform().forward();
    const float yaw = rig->transform().eulerAngles().y;

    play(R"({"events": [
      {"frame": 1, "type": "keyDown", "key": "d"},
      {"frame": 61, "type": "keyUp", "key": "d"},
      {"frame": 62, "type": "wheel", "delta": 1},
      {"frame": 63, "type": "pointer", "position": [640, 360]},
      {"frame": 64, "type": "buttonDown", "button": 2},
      {"frame": 65, "type": "pointer", "position": [700, 360]},
      {"frame": 66, "type": "buttonUp", "button": 2}
    ]})");
    eng->runFrames(62);  // one second of "d" at the default pan speed
    EXPECT_NEAR(glm::dot(rig->transform().position() - start, right), game::camMoveSpeedRange.defaultValue, 0.01f);
    eng->runFrames(1);   // one notch: 10 m along the view
    EXPECT_NEAR(glm::dot(rig->transform().position() - start, forward), 10.f, 0.01f);
    eng->runFrames(5);   // 60 px to the right: 60 × 0.1 × sensitivity / 60 degrees of yaw
    const float turn = 0.1f * game::camMouseSensitivityRange.defaultValue;
    EXPECT_NEAR(std::remainder(rig->transform().eulerAngles().y - yaw - turn, 360.f), 0.f, 0.01f);
    for (const auto& line : engine::Log::lines()) EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;
  }
}

TEST_F(LevelRun, OnATouchScreenPinchSwipeAndTapsPlayTheLevel) {
    start(false, "Green Valley");
    const std::vector<std::string> scenes = levelScenes();
    ASSERT_GE(scenes.size(), 2u);
    for (const std::string& name : scenes) {
    SCOPED_TRACE(name);
    const char* scene = name.c_str();
    start(true, scene);
    game::CharacterPlacement& p = placement();
    ASSERT_TRUE(p.mobile);
    EXPECT_EQ(p.gridButtonText->text, "3D view");
    EXPECT_TRUE(p.grid->getBool("show"));
    EXPECT_FALSE(p.eraseButton->object().activeInHierarchy());
    engine::Object* rig = eng->find("Mobile Camera");
    ASSERT_NE(rig, nullptr);
    ASSERT_EQ(engine::Camera::main()->object().parent(), rig);
    ASSERT_FALSE(eng->find("Camera Rig")) << "the desktop camera is off";
    engine::Camera& cam = *engine::Camera::main();
    const float fov = cam.fieldOfView;
    const float yaw = rig->transform().eulerAngles().y;
    eng->runSeconds(1.f);  // the troop panel slides in
    const glm::vec2 toggle = centreOf(*eng->find("Level UI/Canvas/Left Panel/Toggle"));

    // Hide the troop panel, pinch 300 px closer over three frames, lift, then swipe 200 px right.
    play("{\"events\": [" + tap(toggle, 1) + R"(,
      {"frame": 10, "type": "touchBegin", "finger": 0, "position": [400, 400]},
      {"frame": 10, "type": "touchBegin", "finger": 1, "position": [900, 400]},
      {"frame": 11, "type": "touchMove", "finger": 1, "position": [800, 400]},
      {"frame": 12, "type": "touchMove", "finger": 1, "position": [700, 400]},
      {"frame": 13, "type": "touchMove", "finger": 1, "position": [600, 400]},
      {"frame": 14, "type": "touchEnd", "finger": 0},
      {"frame": 14, "type": "touchEnd", "finger": 1},
      {"frame": 20, "type": "touchBegin", "finger": 0, "position": [700, 400]},
      {"frame": 21, "type": "touchMove", "finger": 0, "position": [800, 400]},
      {"frame": 22, "type": "touchMove", "finger": 0, "position": [900, 400]},
      {"frame": 23, "type": "touchEnd", "finger": 0}
    ]})");
    eng->runFrames(3);
    ASSERT_TRUE(p.leftPanelAnimator->getBool("hide panel")) << "the tap hid the troop panel";
    EXPECT_FALSE(p.grid->getBool("show")) << "and the grid view with it";
    eng->runFrames(11);
    const game::CamJoystick& stick = *eng->findObjectOfType<game::CamJoystick>();
    EXPECT_NEAR(cam.fieldOfView, fov + 3 * 100 * 0.001f * stick.zoomSpeed, 0.01f) << "wider";
    engine::Object* indicator = eng->find("Mobile Controls/Zoom Indicator/Slider");
    ASSERT_NE(indicator, nullptr) << "shown during the pinch";
    EXPECT_NEAR(indicator->get<engine::Slider>()->value(), cam.fieldOfView, 0.01f);
    eng->runFrames(10);
    EXPECT_FALSE(eng->find("Mobile Controls/Zoom Indicator/Slider")) << "hidden after it";
    EXPECT_NEAR(std::remainder(rig->transform().eulerAngles().y - yaw - 200.f * stick.rotateSpeed, 360.f), 0.f, 0.01f);
    EXPECT_NEAR(rig->transform().eulerAngles().x, 0.f, 0.01f);

    // Show the panel again and tap a cell of the grid view: a unit is placed and paid for.
    eng->runSeconds(1.f);  // the panel has slid out, its toggle with it
    play("{\"events\": [" + tap(centreOf(*eng->find("Level UI/Canvas/Left Panel/Toggle")), 0) + "]}");
    eng->runFrames(60);
    ASSERT_TRUE(p.grid->getBool("show"));
    const int coins = p.coins;
    const glm::vec2 cell = centreOf(p.gridPanel->child(45));
    play("{\"events\": [" + tap(cell, 0) + "]}");
    eng->runFrames(3);
    EXPECT_EQ(p.placedUnits.size(), 1u);
    EXPECT_LT(p.coins, coins);
    for (const auto& line : engine::Log::lines()) EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;
  }
}

// The settings panel's camera sliders span the tuning ranges and start at the defaults the camera
// takes when the panel never ran, so both paths give the same camera.
TEST_F(LevelRun, TheSettingsPanelsCameraSlidersFollowTheTuningRanges) {
    start(false, "Green Valley");
    ASSERT_TRUE(eng->loadSceneNow("Menu"));  // built, its start steps not yet run
    const game::Settings* settings = eng->findObjectOfType<game::Settings>();
    ASSERT_NE(settings, nullptr);
    const struct { const game::CamTuningRange& range; const engine::Ref<engine::Slider>& slider; } cases[] = {
        {game::camMoveSpeedRange, settings->camMoveSpeedSlider},
        {game::camZoomSpeedRange, settings->camZoomSpeedSlider},
        {game::camMouseSensitivityRange, settings->camMouseSensitivitySlider},
        {game::camClampAngleRange, settings->camClampAngleSlider},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.slider) << c.range.key;
        EXPECT_EQ(c.slider->minValue(), c.range.min) << c.range.key;
        EXPECT_EQ(c.slider->maxValue(), c.range.max) << c.range.key;
        EXPECT_EQ(c.slider->value(), c.range.defaultValue) << c.range.key;
    }
}
