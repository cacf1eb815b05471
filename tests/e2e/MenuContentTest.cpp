// The real menu scene, end to end: a fresh store's level pages, Play → "1" → level 1, the unlock a
// victory leaves, muting from the options, the controls' option lists, and the state dump.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/Registration.h"
#include "app/StateDumpFile.h"
#include "camera/CamController.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/QualitySettings.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "menu/Menu.h"
#include "menu/Settings.h"
#include "meta/Vel_MenuManager.h"
#include "placement/LevelData.h"
#include "tests/support/UiClick.h"

namespace fs = std::filesystem;
using engine::prefs;

namespace {
// Runs the menu against a preference store in a temporary file, so that tests can check what
// outlives a restart as well as what the screen shows. SetUp() deletes the file and calls start();
// a test then loads a scene and clicks through it. Calling start() again replaces the engine but
// keeps the file, which is how a second launch is imitated. The preference store and the audio
// listener are shared globals, so checks read them directly.
struct RealMenu : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;
    // The process id keeps test runs going on at the same time from sharing one store.
    fs::path store = fs::temp_directory_path() / ("skirmish-menu-e2e-" + std::to_string(::getpid()) + ".db");

    void SetUp() override {
        engine::Log::setEcho(false);
        engine::Log::clear();
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
        // A fixed size gives the UI the same screen to lay itself out on in each test.
        engine::Screen::setSize(1280, 720);
        removeStore();
        start();
    }
    void TearDown() override {
        // The engine goes first, while the store it was running on is still installed.
        eng.reset();
        removeStore();
    }
    void removeStore() {
        // The in-memory store takes the file store's place before the files are deleted. The
        // suffixes cover the database itself and SQLite's two side files; a file that does not
        // exist is no error for fs::remove.
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(store.string() + suffix);
    }
    /// Starts the game on the store file, as a new process would.
    void start() {
        // Needed before the new engine is made: a plain assignment would construct the second
        // engine while the first still lived, and would swap the store under a running one.
        eng.reset();
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(store.string()));
        eng = std::make_unique<engine::Engine>();
        app::registerAllTypes();
    }
    void loadMenu() {
        // The menu is the first build scene, which is also why its scene index is expected to be
        // 0.
        ASSERT_TRUE(eng->loadSceneNow(eng->buildScenes().front()));
        eng->runFrames(2);
    }
    // Throws instead of returning null, so a wrong path ends the test at once with the path in the
    // message. An ASSERT could not be used in a function that returns a value.
    engine::Object& at(const std::string& path) {
        engine::Object* o = eng->find(path);
        if (!o) throw std::runtime_error("no shown object " + path);
        return *o;
    }
    /// Clicks a UI object as a player does, then lets `seconds` of game time pass.
    void click(const std::string& path, float seconds = 0.f) {
        testsupport::pressAndRelease(*eng, at(path));
        eng->runFrame();
        if (seconds > 0.f) eng->runSeconds(seconds);
    }
    /// Whether level button `i` (0-based) takes clicks, shown or not.
    bool unlocked(int i) {
        // Goes through the menu's own page list rather than eng->find(), so buttons on pages that
        // are not displayed are reached too. Buttons are named from 0: unlocked(1) asks about
        // level 2.
        for (const auto& page : game::Menu::instance->pages())
            if (const engine::Object* b = page->findChild(std::to_string(i))) return b->get<engine::Button>()->enabled();
        throw std::runtime_error("no level button " + std::to_string(i));
    }
};
}  // namespace

TEST_F(RealMenu, AFreshStoreShowsPageOneWithOnlyLevelOneOpenAndPlayOpensIt) {
    loadMenu();
    EXPECT_EQ(eng->activeSceneName(), "Menu");
    EXPECT_EQ(eng->activeSceneIndex(), 0);
    click("Canvas/Start Screen/Buttons/Play");
    ASSERT_TRUE(eng->find("Canvas/Level Select"));
    const game::Menu& menu = *game::Menu::instance;
    // Guards the pages()[0] below.
    ASSERT_GE(menu.pages().size(), 1u);
    EXPECT_EQ(menu.currentPage(), 0);
    EXPECT_EQ(menu.title->text, game::LevelData::load()->levels[0].scene);
    EXPECT_FALSE(eng->find("Canvas/Level Select/Left"));
    // The right arrow must be there exactly when a second page exists; with a single page both
    // sides are false.
    EXPECT_EQ(bool(eng->find("Canvas/Level Select/Right")), menu.pages().size() > 1);
    const auto& page = *menu.pages()[0];
    // Only button 0 may be open. The message adds 1 to give the number the player sees.
    for (size_t i = 0; i < page.childCount(); ++i) EXPECT_EQ(unlocked(int(i)), i == 0) << "button " << i + 1;

    click("Canvas/Level Select/Pages/Level Page(Clone)/0", 0.6f);
    eng->runFrames(2);
    EXPECT_EQ(eng->activeSceneName(), game::LevelData::load()->levels[0].scene);
    // The default of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(prefs().getInt("level", -1), 0);
    EXPECT_GT(prefs().getFloat("camMoveSpeed"), 0.f) << "the menu stored the settings";
    // The message is evaluated only when the check fails, so back() is not called on a log without
    // lines.
    EXPECT_EQ(engine::Log::errorCount(), 0) << engine::Log::lines().back().text;
}

TEST_F(RealMenu, AfterAVictoryTheNextStartShowsLevelTwoOpen) {
    prefs().setInt("level", 0);
    ASSERT_TRUE(eng->loadSceneNow(game::LevelData::load()->levels[0].scene));
    eng->runFrames(2);
    ASSERT_TRUE(game::Vel_MenuManager::instance);
    game::Vel_MenuManager::instance->Victory();
    // Read after Victory(), so the amount to be kept includes whatever the victory paid.
    const int diamonds = prefs().getInt("diamond");
    // A second launch on the same file: what follows can only come from what was saved, not from
    // objects of the first engine.
    start();
    loadMenu();
    EXPECT_TRUE(unlocked(0));
    EXPECT_TRUE(unlocked(1)) << "the victory unlocked level 2";
    // The upper bound: one victory opens one level, not all that follow.
    EXPECT_FALSE(unlocked(2));
    EXPECT_EQ(prefs().getInt("diamond"), diamonds) << "the menu's first settings reset keeps the wallet";
    EXPECT_EQ(prefs().getInt("level"), 1);
}

TEST_F(RealMenu, MutingFromTheOptionsStoresAVolumeOfZero) {
    loadMenu();
    click("Canvas/Start Screen/Buttons/Options", 1.f);
    ASSERT_TRUE(eng->find("Canvas/Settings/Window"));
    EXPECT_EQ(engine::time().timeScale(), 0.f);
    click("Canvas/Settings/Window/Tabs/Music");
    // Held by reference, so the later check sees the same label's text after the mute click.
    const auto& readout = *at("Canvas/Settings/Window/Music/Volume Label/Value").get<engine::Text>();
    EXPECT_EQ(readout.text, "100 %");
    click("Canvas/Settings/Window/Music/Mute");
    EXPECT_EQ(readout.text, "0 %") << "the readout follows the slider while the game is paused";
    // With -1 as the default, a missing key cannot pass for a stored volume of 0.
    EXPECT_EQ(prefs().getFloat("volume", -1.f), 0.f);
    EXPECT_TRUE(prefs().hasKey("volume"));
    EXPECT_EQ(engine::AudioListener::volume(), 0.f);
    // The slider must agree with the store, the listener and the readout; muting that changed only
    // some of them would fail here.
    EXPECT_EQ(at("Canvas/Settings/Window/Music/Volume").get<engine::Slider>()->value(), 0.f);
    click("Canvas/Settings/Window/Done", 0.5f);
    EXPECT_FALSE(eng->find("Canvas/Settings"));
    EXPECT_EQ(engine::time().timeScale(), 1.f);
    EXPECT_TRUE(game::Menu::instance->startPanel->getBool("enabled")) << "the start screen is back";
}

TEST_F(RealMenu, TheControlsFollowTheSettingsMappings) {
    loadMenu();
    engine::Object& menuObject = at("Menu");
    auto& s = *menuObject.get<game::Settings>();
    using G = game::Settings;
    struct Control {
        // A pointer to member lets one loop check each dropdown of Settings; `s.*c.field` picks
        // the field out of the live object.
        engine::Ref<engine::Object> G::*field;
        std::vector<std::string> options;  // empty: the quality levels
    };
    const Control controls[] = {
        {&G::qualityDropdown, {}},
        {&G::antiAliasingDropdown, {"Off", "2×", "4×", "8×"}},
        {&G::VsyncDropdown, {"Off", "Every refresh", "Every second refresh"}},
        {&G::textureQualityDropdown, {"Full", "Half", "Quarter"}},
        {&G::blendWeightsDropdown, {"1 bone", "2 bones", "4 bones"}},
        {&G::anisotropicFilteringDropdown, {"Off", "Per texture", "Forced on"}},
        {&G::shadowCascadesDropdown, {"None", "Two", "Four"}},
        {&G::shadowProjectionDropdown, {"Close fit", "Stable fit"}},
    };
    for (const Control& c : controls) {
        const engine::Object* holder = (s.*c.field).get();
        ASSERT_NE(holder, nullptr);
        const auto* d = holder->get<engine::Dropdown>();
        ASSERT_NE(d, nullptr) << holder->path();
        // Whole lists are compared, so the order of the options counts as well as their wording.
        EXPECT_EQ(d->options, c.options.empty() ? engine::QualitySettings::levelNames() : c.options) << holder->path();
    }
    // The free camera's pan speed can never be chosen as 0, which would read as "no settings".
    EXPECT_GT(s.camMoveSpeedSlider->minValue(), 0.f);
    EXPECT_EQ(s.volumeSlider->minValue(), 0.f);
    EXPECT_EQ(s.volumeSlider->maxValue(), 1.f);
    EXPECT_EQ(s.camClampAngleSlider->maxValue() < 90.f, true) << "a pitch limit of 90 would let the camera flip";
    // The camera's speed is a static, and must already match the slider once the menu has loaded.
    EXPECT_EQ(game::CamController::movespeed, s.camMoveSpeedSlider->value());
    // The start screen's buttons are a vertical list, so more fit under them.
    const auto* list = at("Canvas/Start Screen/Buttons").get<engine::GridLayoutGroup>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->constraint, engine::GridConstraint::FixedColumnCount);
    EXPECT_EQ(list->constraintCount, 1);
}

TEST_F(RealMenu, TheStateDumpShowsTextsControlsTimeVolumeAndScenes) {
    loadMenu();
    click("Canvas/Start Screen/Buttons/Options", 1.f);
    const fs::path file = fs::temp_directory_path() / ("skirmish-menu-dump-" + std::to_string(::getpid()) + ".json");
    std::string error;
    ASSERT_TRUE(app::writeStateDump(*eng, file.string(), error)) << error;
    std::ifstream in(file);
    const engine::Json doc = engine::Json::parse(in);
    // Removed as soon as it is parsed, so a failing check below leaves no file behind.
    fs::remove(file);
    EXPECT_EQ(doc["scene"], "Menu");
    EXPECT_EQ(doc["sceneIndex"], 0);
    EXPECT_EQ(doc["buildScenes"], engine::Json(eng->buildScenes()));
    EXPECT_EQ(doc["timeScale"], 0.f) << "the options are open";
    // Allows for the last bits a float may lose on its way through JSON text.
    EXPECT_FLOAT_EQ(doc["listenerVolume"].get<float>(), engine::AudioListener::volume());
    bool title = false, quality = false, volume = false;
    // Each flag is set by any one matching entry, so the order of the list does not matter.
    for (const auto& e : doc["ui"]) {
        // The type is tested first, so "text" is read only from Text entries.
        title |= e["type"] == "Text" && e["text"] == "SKIRMISH";
        // Number and name must both match in the same entry.
        quality |= e["path"] == "Canvas/Settings/Window/General/Quality" && e["value"] == 2 && e["option"] == "High";
        volume |= e["path"] == "Canvas/Settings/Window/Music/Volume" && e["type"] == "Slider" && e.contains("value");
    }
    EXPECT_TRUE(title);
    EXPECT_TRUE(quality);
    EXPECT_TRUE(volume) << "controls of a hidden tab are listed too";
}
