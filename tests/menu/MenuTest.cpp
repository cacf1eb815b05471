// The level pages built from the catalogue and the stored progress, opening a level, the start
// screen's panels, and the back-to-menu button.

#include <functional>

#include "MenuFixture.h"
#include "engine/ui/Image.h"
#include "engine/ui/Shadow.h"
#include "menu/BackToMenu.h"

using engine::prefs;

// Runs the menu scene without a window and checks three things: the objects on screen, the
// progress keys in the store and the active scene. A test first puts a catalogue in place, with
// stored progress where it matters, and then loads a scene, because the pages are built from both
// during the load. It then calls menu operations directly or clicks the scene's buttons, and runs
// frames or seconds so that waits, fades and scene loads can take effect. The store lives in
// memory and is new for each test, so nothing carries over between them.
TEST_F(MenuFixture, PagesFollowTheScenesAndThePageSize) {
    struct Case {
        const char* what;
        std::vector<std::string> scenes;
        std::vector<std::string> pages;   // button labels per page
        std::vector<std::string> titles;  // title of each page
    };
    // Labels count from 1 over the whole catalogue and do not restart on a new page. Ten levels of
    // one scene give 4 + 4 + 2 buttons, while A A A B B breaks after three because the scene
    // changes before the page is full.
    const Case cases[] = {
        {"a run of one scene splits at four", std::vector<std::string>(10, "A"), {"1 2 3 4", "5 6 7 8", "9 10"}, {"A", "A", "A"}},
        {"a new scene starts a page", {"A", "A", "A", "B", "B"}, {"1 2 3", "4 5"}, {"A", "B"}},
        {"a scene seen again starts its own page", {"A", "B", "A"}, {"1", "2", "3"}, {"A", "B", "A"}},
        {"names compare exactly", {"A", "a", "A "}, {"1", "2", "3"}, {"A", "a", "A "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();  // a fresh run per case
        catalogue(c.scenes);
        load();
        EXPECT_EQ(pageLabels(), c.pages);
        std::vector<std::string> titles;
        // The walk relies on the empty store opening page 0, so that page is read without a turn.
        // The first case has 3 pages and needs 2 turns.
        for (size_t i = 0; i < c.pages.size(); ++i) {
            if (i > 0) menu().changePage(+1);
            titles.push_back(title());
        }
        EXPECT_EQ(titles, c.titles);
        for (const auto& p : menu().pages()) EXPECT_EQ(p->parent(), menu().levelPanelParent.get());
    }
}

TEST_F(MenuFixture, AFreshStoreUnlocksOnlyTheFirstLevelAndShowsItsPage) {
    catalogue({"A", "A", "A", "B", "B"});
    load();
    EXPECT_FALSE(shown("Canvas/Levels")) << "the level-select screen is hidden until Play";
    // shown() also needs the parents to be active. With the screen still closed, the check that
    // the left arrow is hidden would pass whatever the arrow's own state.
    menu().openCampaign();
    EXPECT_TRUE(shown("Canvas/Levels"));
    EXPECT_EQ(menu().currentPage(), 0);
    EXPECT_TRUE(menu().pages()[0]->activeSelf());
    EXPECT_FALSE(menu().pages()[1]->activeSelf());
    EXPECT_EQ(title(), "A");
    EXPECT_FALSE(shown("Canvas/Levels/Left"));
    EXPECT_TRUE(shown("Canvas/Levels/Right")) << "a second page exists";
    // Levels 3 and 4 are on the second page, which is switched off, but levelButton() looks
    // through all pages and still finds them.
    for (int i = 0; i < 5; ++i) {
        engine::Object* b = levelButton(i);
        ASSERT_NE(b, nullptr) << "buttons are named by their 0-based index";
        const bool unlocked = i == 0;
        EXPECT_EQ(b->get<engine::Button>()->enabled(), unlocked) << i;
        EXPECT_EQ(b->findChild("Lock")->activeSelf(), !unlocked) << i;
        EXPECT_EQ(b->get<engine::Image>()->color, unlocked ? menu().activeButtonColor : menu().disabledButtonColor) << i;
        EXPECT_EQ(b->get<engine::Shadow>()->effectDistance, unlocked ? glm::vec2(3, -3) : glm::vec2(1, -1)) << i;
    }
}

TEST_F(MenuFixture, OnePageHidesBothArrows) {
    catalogue({"A", "A"});
    load();
    // The level screen is still closed here, so shown() would be false in any case. activeSelf()
    // reads the arrow's own flag.
    EXPECT_FALSE(obj("Canvas/Levels/Left").activeSelf());
    EXPECT_FALSE(obj("Canvas/Levels/Right").activeSelf());
}

TEST_F(MenuFixture, OnlyTheValueOneUnlocksALevel) {
    catalogue(std::vector<std::string>(6, "A"));
    prefs().setInt("level1", 1);
    prefs().setInt("level2", 0);
    // 2 is not zero, so a plain truth test would open this level. Only an exact comparison with 1
    // keeps it locked.
    prefs().setInt("level3", 2);
    prefs().setFloat("level4", 1.f);  // another kind reads as absent
    prefs().setInt("level0", 0);      // level 0 is open whatever its key holds
    load();
    // Index 5 has no key at all and must look the same as index 2, whose key holds 0.
    const bool expected[] = {true, true, false, false, false, false};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(levelButton(i)->get<engine::Button>()->enabled(), expected[i]) << i;
}

TEST_F(MenuFixture, TheStoredLevelChoosesThePageOnScreen) {
    struct Case {
        int stored;
        int page;
    };
    // Ten levels of one scene: pages 1-4, 5-8, 9-10.
    for (const Case c : {Case{0, 0}, Case{5, 1}, Case{9, 2}, Case{10, 0}, Case{99, 0}, Case{-3, 0}}) {
        SCOPED_TRACE("stored level " + std::to_string(c.stored));
        restart();
        // restart() keeps the installed store, so each case gets a new one and sees no key from
        // the case before.
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
        catalogue(std::vector<std::string>(10, "A"));
        prefs().setInt("level", c.stored);
        load();
        // Index 5 is the button labelled 6, on page 5-8, and index 9 is the button labelled 10, on
        // the last page. 10, 99 and -3 name none of the ten levels and fall back to page 0.
        EXPECT_EQ(menu().currentPage(), c.page);
        // currentPage() is just a number and would not reveal a second page left switched on, so
        // the active flags are added up, each counting 0 or 1.
        int active = 0;
        for (const auto& p : menu().pages()) active += p->activeSelf();
        EXPECT_EQ(active, 1) << "exactly one page is on screen";
    }
}

TEST_F(MenuFixture, TurningRightToTheLastPageHidesTheRightArrowAndTitlesThePage) {
    catalogue({"A", "A", "B", "C", "C"});
    load();
    menu().openCampaign();
    // The middle page matters here: it has a neighbour on both sides, so it is the one where both
    // arrows must show.
    EXPECT_EQ(pageLabels(), (std::vector<std::string>{"1 2", "3", "4 5"}));
    menu().changePage(+1);
    EXPECT_EQ(title(), "B");
    EXPECT_TRUE(shown("Canvas/Levels/Left"));
    EXPECT_TRUE(shown("Canvas/Levels/Right"));
    EXPECT_TRUE(obj("Canvas/Levels").get<engine::Animator>()->getBool("effect")) << "a page turn fires the effect";
    // This turn goes through the arrow itself, which also covers the scene's binding from the
    // button to the page turn.
    click(obj("Canvas/Levels/Right"));
    EXPECT_EQ(menu().currentPage(), 2);
    EXPECT_EQ(title(), "C");
    EXPECT_TRUE(shown("Canvas/Levels/Left"));
    EXPECT_FALSE(shown("Canvas/Levels/Right"));
    EXPECT_TRUE(menu().pages()[2]->activeSelf());
    EXPECT_FALSE(menu().pages()[1]->activeSelf());
    menu().changePage(+1);  // past the end: nothing moves
    EXPECT_EQ(menu().currentPage(), 2);
    click(obj("Canvas/Levels/Left"));
    click(obj("Canvas/Levels/Left"));
    EXPECT_EQ(title(), "A");
    EXPECT_FALSE(shown("Canvas/Levels/Left"));
}

TEST_F(MenuFixture, ClickingALevelStoresItAndLoadsItsSceneAfterTheFade) {
    catalogue({"A", "B", "B"});
    // The stored level lies after the one clicked below, so the test can tell storing the clicked
    // level from keeping the highest one reached.
    prefs().setInt("level", 2);
    // Without this key button 1 would be locked and the click further down would do nothing.
    prefs().setInt("level1", 1);
    prefs().setInt("level2", 1);
    load();
    menu().openCampaign();
    menu().changePage(-1);  // the stored level's page is the second; "2" is on it too
    menu().changePage(+1);
    click(*levelButton(1));
    EXPECT_TRUE(obj("Canvas/Transition").get<engine::Animator>()->getBool("fade"));
    EXPECT_EQ(prefs().getInt("level"), 2) << "nothing is stored before the fade ends";
    // After about 0.4 s the menu must still be active, and after about 0.6 s the level must be
    // stored, so the fade has to end between the two.
    eng->runSeconds(0.4f);
    EXPECT_EQ(eng->activeSceneName(), "Menu");
    eng->runSeconds(0.2f);
    EXPECT_EQ(prefs().getInt("level"), 1) << "an earlier level moves the stored level back";
    // The store is written before the scene changes. One more frame gives the requested load time
    // to take effect.
    eng->runFrame();
    EXPECT_EQ(eng->activeSceneName(), "B");
}

TEST_F(MenuFixture, ALockedButtonIgnoresClicksAndOpenLevelRefusesAMissingLevel) {
    catalogue({"A", "B"});
    load();
    menu().openCampaign();
    // The locked level is on the second page. It has to be on screen, so that the lock and not a
    // hidden page is what stops the click.
    menu().changePage(+1);
    click(*levelButton(1));
    // One second is well past the fade, so a load started by mistake would show by now.
    eng->runSeconds(1.f);
    EXPECT_EQ(eng->activeSceneName(), "Menu");
    // hasKey() tells a key that was never written from one that holds 0.
    EXPECT_FALSE(prefs().hasKey("level"));
    // The two levels have indices 0 and 1, so 2 and -1 are the nearest misses on either side.
    menu().openLevel(2);  // one past the last
    menu().openLevel(-1);
    eng->runSeconds(1.f);
    EXPECT_EQ(eng->activeSceneName(), "Menu");
    EXPECT_TRUE(engine::Log::contains("no level 2", engine::LogLevel::Error));
    EXPECT_TRUE(engine::Log::contains("no level -1", engine::LogLevel::Error));
    EXPECT_FALSE(prefs().hasKey("level"));
}

TEST_F(MenuFixture, WithoutLevelsTheScreenSaysSoAndShowsNoArrows) {
    // The catalogue resource exists but its list is empty, which must give a message and not a
    // page without buttons.
    engine::Resources::put<game::LevelData>("Level data", std::make_shared<game::LevelData>());
    load();
    EXPECT_TRUE(menu().pages().empty());
    EXPECT_EQ(title(), "No levels");
    EXPECT_FALSE(obj("Canvas/Levels/Left").activeSelf());
    EXPECT_FALSE(obj("Canvas/Levels/Right").activeSelf());
}

TEST_F(MenuFixture, StartScreenPanelsOpenAfterTheirWaitAndCloseAtOnce) {
    catalogue({"A"});
    load();
    engine::Animator& start = *obj("Canvas/Start").get<engine::Animator>();
    EXPECT_TRUE(obj("Canvas/Transition").activeSelf()) << "the creation step switches the fade overlay on";
    EXPECT_TRUE(start.getBool("enabled"));

    struct Panel {
        const char* button;
        const char* path;
        // A pointer to the member function lets one loop call the matching close operation of each
        // panel.
        void (game::Menu::*close)();
    };
    for (const Panel& p : {Panel{"Canvas/Start/How", "Canvas/How To Play", &game::Menu::closeHowToPlay},
                           Panel{"Canvas/Start/Credits", "Canvas/Credits", &game::Menu::closeCredits},
                           Panel{"Canvas/Start/Options", "Canvas/Settings", &game::Menu::closeOptions}}) {
        SCOPED_TRACE(p.path);
        // The device's list of started sounds keeps growing, so each pass measures a difference
        // and not a total.
        const int before = clicks();
        click(obj(p.button));
        EXPECT_EQ(clicks() - before, 2) << "the operation and its routine each play the click";
        EXPECT_FALSE(start.getBool("enabled"));
        EXPECT_FALSE(shown(p.path));
        // The panel is still hidden after 0.6 s and visible 0.15 s later, which puts the end of
        // the wait between about 0.6 and 0.75 s.
        eng->runSeconds(0.6f);
        EXPECT_FALSE(shown(p.path));
        eng->runSeconds(0.15f);
        EXPECT_TRUE(shown(p.path));
        (menu().*p.close)();
        EXPECT_TRUE(start.getBool("enabled"));
        // closeOptions() brings the start screen back but leaves time paused, so the panel's own
        // close has to run before the check that it is hidden. The std::string makes == compare
        // the text and not two addresses.
        if (std::string(p.path) == "Canvas/Settings") {
            EXPECT_EQ(engine::time().timeScale(), 0.f) << "the options pause time while open";
            settings().closeSettingsMenu();
            EXPECT_EQ(engine::time().timeScale(), 1.f);
        }
        EXPECT_FALSE(shown(p.path));
    }

    click(obj("Canvas/Start/Play"));
    EXPECT_TRUE(shown("Canvas/Levels"));
    EXPECT_FALSE(start.getBool("enabled"));
    click(obj("Canvas/Levels/Back"));
    EXPECT_FALSE(shown("Canvas/Levels"));
    EXPECT_TRUE(start.getBool("enabled"));

    EXPECT_FALSE(eng->quitRequested());
    click(obj("Canvas/Start/Quit"));
    EXPECT_TRUE(eng->quitRequested());
}

TEST_F(MenuFixture, BackToMenuFadesThenLoadsBuildIndexZero) {
    catalogue({"A"});
    // The test starts in a level scene, so that reaching the menu proves a load took place.
    ASSERT_TRUE(eng->loadSceneNow("A"));
    engine::Object& fade = eng->createObject("Fade");
    auto& animator = fade.add<engine::Animator>();
    std::string error;
    animator.setController(engine::Assets::get<engine::AnimatorController>("Fade", error));
    auto& back = eng->createObject("Back").add<game::BackToMenu>();
    back.transition = &animator;
    eng->runFrame();
    back.back();
    EXPECT_TRUE(animator.getBool("fade"));
    // The level is still active after 0.45 s and the menu is reached after 0.55 s plus a frame, so
    // the wait lasts about half a second.
    eng->runSeconds(0.45f);
    EXPECT_EQ(eng->activeSceneName(), "A");
    eng->runSeconds(0.1f);
    eng->runFrame();
    EXPECT_EQ(eng->activeSceneName(), "Menu");
    EXPECT_EQ(eng->activeSceneIndex(), 0);
}

TEST_F(MenuFixture, EveryOperationButPagingAndOpeningPlaysTheClickFirst) {
    catalogue({"A", "B"});
    load();
    struct Case {
        const char* what;
        std::function<void(game::Menu&)> call;
        int clicks;  // in the same frame
    };
    const Case cases[] = {
        {"options", [](game::Menu& m) { m.options(); }, 2},
        {"closeOptions", [](game::Menu& m) { m.closeOptions(); }, 1},
        {"howToPlayOpen", [](game::Menu& m) { m.howToPlayOpen(); }, 2},
        {"closeHowToPlay", [](game::Menu& m) { m.closeHowToPlay(); }, 1},
        {"creditsOpen", [](game::Menu& m) { m.creditsOpen(); }, 2},
        {"closeCredits", [](game::Menu& m) { m.closeCredits(); }, 1},
        {"openCampaign", [](game::Menu& m) { m.openCampaign(); }, 1},
        {"changePage", [](game::Menu& m) { m.changePage(+1); }, 0},
        {"back", [](game::Menu& m) { m.back(); }, 1},
        {"openLevel", [](game::Menu& m) { m.openLevel(0); }, 0},
        {"quit", [](game::Menu& m) { m.quit(); }, 1},
    };
    // The cases share one menu, so their order counts. The second scene gives changePage() a page
    // to turn to, and only two frames run from openLevel() to the end, far less than its fade, so
    // the menu is still there for quit().
    for (const Case& c : cases) {
        const int before = clicks();
        c.call(menu());
        eng->runFrame();  // the one-shots start with the frame's audio
        EXPECT_EQ(clicks() - before, c.clicks) << c.what;
    }
}
