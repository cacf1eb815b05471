#pragma once
// A level scene of the test content (content/ beside this file) in a fresh headless engine with
// an in-memory store, plus the player's hands: pointing at the ground, clicking UI objects.

#include <gtest/gtest.h>

#include <string>

#include "app/Registration.h"
#include "battle/EnemyArmy.h"
#include "battle/Unit.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/NullAudioDevice.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "meta/SoundManager.h"
#include "meta/Vel_Diamond.h"
#include "meta/Vel_MenuManager.h"
#include "placement/CharacterPlacement.h"

struct LevelFixture : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;

    LevelFixture() {
        engine::Log::setEcho(false);
        engine::Log::clear();
        engine::setContentDir(LEVEL_FIXTURE_DIR "/content");
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
        eng = std::make_unique<engine::Engine>();
        app::registerAllTypes();
    }
    ~LevelFixture() override {
        eng.reset();
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
    }

    /// Loads a scene and runs its first frame (creation and start steps).
    void load(const std::string& scene = "Field") {
        ASSERT_TRUE(eng->loadSceneNow(scene)) << lastLog();
        eng->runFrame();
    }
    static std::string lastLog() { return engine::Log::lines().empty() ? "" : engine::Log::lines().back().text; }

    game::CharacterPlacement& placement() { return *game::CharacterPlacement::instance; }

    void frames(int n) { eng->runFrames(n); }
    void seconds(float s) { eng->runSeconds(s); }

    /// The screen point of a world position through the main camera.
    glm::vec2 screenOf(const glm::vec3& world) {
        glm::vec3 p = engine::Camera::main()->worldToScreenPoint(world);
        return {p.x, p.y};
    }
    void pointAt(const glm::vec3& world) { engine::Input::get().queue(engine::InputEvent::pointerMove(screenOf(world))); }
    void press(int button = 0) { engine::Input::get().queue(engine::InputEvent::buttonDown(button)); }
    void release(int button = 0) { engine::Input::get().queue(engine::InputEvent::buttonUp(button)); }
    /// Presses and releases a mouse button where the pointer is, a frame each.
    void clickMouse(int button = 0) {
        press(button);
        frames(1);
        release(button);
        frames(1);
    }
    void key(const char* name, bool down) {
        auto k = *engine::KeyName::parse(name);
        engine::Input::get().queue(down ? engine::InputEvent::keyDown(k) : engine::InputEvent::keyUp(k));
    }
    /// Clicks a UI object the way a player does: pointer to its centre, press, release.
    void click(engine::Object& target) {
        glm::vec2 p;
        std::string error;
        ASSERT_TRUE(engine::Input::locateTarget(target, p, error)) << error;
        engine::Input::get().queue(engine::InputEvent::pointerMove(p));
        press();
        frames(1);
        release();
        frames(1);
    }
    void click(const std::string& path) {
        engine::Object* o = eng->find(path);
        ASSERT_NE(o, nullptr) << path;
        click(*o);
    }
    size_t count(const char* tag) { return eng->countWithTag(tag); }
    /// Opens or closes the grid view with its button, as a player does.
    void toggleGridView() { click("Canvas/Buttons/Grid Toggle"); }
    /// Effects the sound manager played with a clip.
    static int effects(const char* clip) {
        int n = 0;
        for (const auto& s : engine::AudioSystem::get().nullDevice()->started())
            n += s.oneShot && s.source == "Sound Manager" && s.clip == clip;
        return n;
    }
};
