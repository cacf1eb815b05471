#pragma once
// The fixture menu scene (content/scenes/Menu.json beside this file) in a fresh headless engine
// with an in-memory store and a catalogue made in code: one level per scene name given.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/Registration.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/NullAudioDevice.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "menu/Menu.h"
#include "menu/Settings.h"
#include "placement/LevelData.h"
#include "tests/support/UiClick.h"

struct MenuFixture : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;

    MenuFixture() {
        engine::Log::setEcho(false);
        engine::Log::clear();
        engine::setContentDir(SKIRMISH_TEST_DIR "/content");
        engine::Screen::setSize(800, 600);
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
        eng = std::make_unique<engine::Engine>();
        app::registerAllTypes();
    }
    ~MenuFixture() override {
        eng.reset();
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
    }

    /// A new engine for the same store, as the next start of the game.
    void restart() {
        eng.reset();
        eng = std::make_unique<engine::Engine>();
    }
    /// The catalogue "Level data" for this run: level i plays scene `scenes[i]`.
    static void catalogue(const std::vector<std::string>& scenes) {
        auto data = std::make_shared<game::LevelData>();
        for (const auto& s : scenes) data->levels.push_back(game::EnemyArmyLevel{0, {}, 10, s});
        engine::Resources::put<game::LevelData>("Level data", data);
    }
    /// Loads the menu and runs its first frame (creation and start steps).
    void load() {
        ASSERT_TRUE(eng->loadSceneNow("Menu")) << lastLog();
        eng->runFrame();
    }
    static std::string lastLog() { return engine::Log::lines().empty() ? "" : engine::Log::lines().back().text; }

    game::Menu& menu() { return *game::Menu::instance; }
    game::Settings& settings() { return *eng->find("Menu")->get<game::Settings>(); }
    /// The object at a scene path, active or not (searches see only active ones).
    engine::Object* at(const std::string& path) {
        const size_t slash = path.find('/');
        engine::Object* o = eng->find(path.substr(0, slash));
        for (size_t from = slash; o && from != std::string::npos;) {
            const size_t next = path.find('/', from + 1);
            o = o->findChild(path.substr(from + 1, next == std::string::npos ? std::string::npos : next - from - 1));
            from = next;
        }
        return o;
    }
    engine::Object& obj(const std::string& path) {
        engine::Object* o = at(path);
        EXPECT_NE(o, nullptr) << path;
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    bool shown(const std::string& path) {
        engine::Object* o = at(path);
        return o && o->activeInHierarchy();
    }
    std::string title() { return menu().title->text; }
    /// The button labels of every page, one string per page ("1 2 3").
    std::vector<std::string> pageLabels() {
        std::vector<std::string> out;
        for (const auto& p : menu().pages()) {
            std::string s;
            for (const auto& b : p->children()) s += (s.empty() ? "" : " ") + b->getFirstInChildren<engine::Text>(true)->text;
            out.push_back(s);
        }
        return out;
    }
    /// Level button `i` (0-based), wherever its page is.
    engine::Object* levelButton(int i) {
        for (const auto& p : menu().pages())
            if (engine::Object* b = p->findChild(std::to_string(i))) return b;
        return nullptr;
    }
    /// Clicks a UI object as a player does: pointer to its centre, press, release.
    void click(engine::Object& target) {
        testsupport::pressAndRelease(*eng, target);
        eng->runFrame();
    }
    static int clicks() {
        int n = 0;
        for (const auto& s : engine::AudioSystem::get().nullDevice()->started()) n += s.oneShot && s.clip == "click";
        return n;
    }
};
