// The advertising service: scripts, readiness, when results arrive, and the test provider's
// panel (countdown on unscaled time, Skip and Close, blocked input, survival across loads).

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "engine/ads/Advertising.h"
#include "engine/ads/ScriptedAdProvider.h"
#include "engine/ads/TestAdProvider.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "tests/support/UiClick.h"

using engine::Advertising;
using engine::AdReadiness;
using engine::ScriptedAdProvider;
using engine::ShowResult;
using engine::TestAdProvider;

// Drives the advertising service from the game's side and records what comes back. A test hands a
// provider to the service and calls show; the provider reports a result, the service holds it
// until its step in a frame, and the callback then appends it to the shared results list. So the
// provider must be set before show, and a frame must run before results is read. The list grows
// through the whole test, which is why later checks compare the full history. The script and
// readiness tests work on the parsers directly, without this fixture.
struct AdsFixture : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;
    std::vector<ShowResult> results;

    // The log is shared between tests, so it is emptied here; otherwise an error line from an
    // earlier test could satisfy a later search. The fixed screen size gives the UI a known layout
    // for clicks.
    AdsFixture() {
        engine::Log::setEcho(false);
        engine::Log::clear();
        engine::Screen::setSize(1280, 720);
        eng = std::make_unique<engine::Engine>();
        eng->newScene("Level");
    }
    Advertising& ads() { return Advertising::get(); }
    engine::Input& input() { return engine::Input::get(); }
    void show(std::string_view placement = Advertising::rewardedVideo) {
        ads().show(placement, {[this](ShowResult r) { results.push_back(r); }});
    }
    // The reference is taken before the move, because p is empty afterwards. The service owns the
    // provider from then on, so do not use the reference once another provider has been set.
    TestAdProvider& testProvider(AdReadiness r = AdReadiness::always()) {
        auto p = std::make_unique<TestAdProvider>(std::move(r));
        TestAdProvider& ref = *p;
        ads().setProvider(std::move(p));
        return ref;
    }
    /// Clicks the centre of a UI object: press in one frame, release in the next.
    void click(const std::string& path) {
        engine::Object* o = eng->find(path);
        // A failed ASSERT leaves only this helper, not the calling test, so the caller carries on
        // without a click.
        ASSERT_NE(o, nullptr) << path;
        testsupport::pressAndRelease(*eng, *o);
        // One more frame after the release lets the service deliver a result the click caused;
        // callers read results right after this.
        eng->runFrame();
    }
};

// ---- scripts ----------------------------------------------------------------------------------

TEST(AdScripts, ReadyNeverAndResultLists) {
    // ready holds the expected answers in order. Each true is followed by one show, so results has
    // as many entries as ready has trues: "skipped" answers true, gives Skipped, then answers
    // false because the list is used up.
    struct Case { const char* script; std::vector<bool> ready; std::vector<ShowResult> results; };
    const Case cases[] = {
        {"ready", {true, true, true}, {ShowResult::Finished, ShowResult::Finished, ShowResult::Finished}},
        {"never", {false, false}, {}},
        {"finished,skipped,failed", {true, true, true, false},
         {ShowResult::Finished, ShowResult::Skipped, ShowResult::Failed}},
        {"skipped", {true, false}, {ShowResult::Skipped}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string error;
        auto p = ScriptedAdProvider::parse(c.script, error);
        ASSERT_TRUE(p) << error;
        std::vector<ShowResult> got;
        for (bool ready : c.ready) {
            EXPECT_EQ(p->isReady("rewardedVideo"), ready);
            // No engine runs here, so the provider has to report by itself before the comparison
            // below. Waiting for a frame is the service's part.
            if (ready) p->show("rewardedVideo", [&](ShowResult r) { got.push_back(r); });
        }
        EXPECT_EQ(got, c.results);
    }
    // One bad entry rejects the whole list: "finished,maybe" fails although its first word is
    // valid. Words are case-sensitive and a comma at either end is an error.
    for (const char* bad : {"", "finished,", ",finished", "FINISHED", "finished,maybe", "test"}) {
        std::string error;
        EXPECT_FALSE(ScriptedAdProvider::parse(bad, error)) << bad;
        EXPECT_NE(error.find("advertising script"), std::string::npos) << bad;
    }
}

TEST(AdReadinessSetting, ParsesAlwaysNeverAndFillRates) {
    // An empty percent marks text that must be refused. Whole numbers from 0 to 100 pass, with or
    // without a percent sign.
    struct Case { const char* text; std::optional<int> percent; };
    const Case cases[] = {{"always", 100}, {"never", 0}, {"70", 70}, {"70%", 70}, {"0", 0}, {"100", 100},
                          {"101", std::nullopt}, {"-1", std::nullopt}, {"7.5", std::nullopt}, {"", std::nullopt},
                          {"%", std::nullopt}, {"sometimes", std::nullopt}};
    for (const Case& c : cases) {
        std::string error;
        auto r = AdReadiness::parse(c.text, error);
        // Presence is compared first and stops the test on a mismatch, so both values exist where
        // they are dereferenced below.
        ASSERT_EQ(r.has_value(), c.percent.has_value()) << c.text;
        if (r) EXPECT_EQ(r->percent(), *c.percent) << c.text;
        else EXPECT_NE(error.find(c.text), std::string::npos);
    }
}

TEST(AdReadinessSetting, AFillRateDrawsFromItsOwnGenerator) {
    engine::Engine eng;
    // A separate generator with seed 1 predicts the engine's first number. If a draw below used
    // the engine's generator, its next number would no longer match this one.
    const float firstGameNumber = engine::Random(1).value();
    AdReadiness a = AdReadiness::fillRate(30, 7), b = AdReadiness::fillRate(30, 7);
    int filled = 0;
    for (int i = 0; i < 10000; ++i) {
        const bool x = a.draw();
        EXPECT_EQ(x, b.draw()) << "the same seed gives the same fills";
        filled += x;
    }
    // 30 % of 10000 is 3000 with a standard deviation of about 46, so 200 is a wide margin. The
    // seed is fixed, so the count is the same on every run.
    EXPECT_NEAR(filled, 3000, 200);
    EXPECT_EQ(eng.random().value(), firstGameNumber) << "the game's random numbers are untouched";
    AdReadiness always = AdReadiness::always(), never = AdReadiness::never();
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(always.draw());
        EXPECT_FALSE(never.draw());
    }
}

// ---- delivery ---------------------------------------------------------------------------------

TEST_F(AdsFixture, ResultsArriveOnceInTheServicesFrameStepNeverInsideShow) {
    ads().setProvider(std::make_unique<ScriptedAdProvider>());
    show();
    EXPECT_TRUE(results.empty()) << "not inside show";
    eng->runFrame();
    EXPECT_EQ(results, std::vector<ShowResult>{ShowResult::Finished});
    eng->runFrames(3);
    EXPECT_EQ(results.size(), 1u);

    // A provider that reports twice still pays once; with no provider a show fails.
    struct Twice : engine::AdProvider {
        // Both reports come from inside show; only the first may count.
        bool isReady(std::string_view) override { return true; }
        void show(std::string_view, Done done) override { done(ShowResult::Finished); done(ShowResult::Skipped); }
    };
    ads().setProvider(std::make_unique<Twice>());
    show();
    // The provider is swapped before any frame has run, so the result of Twice is still waiting in
    // the service and must survive the change. The next frame then delivers that Finished and the
    // Failed of the show without a provider, in order.
    ads().setProvider(nullptr);
    EXPECT_FALSE(ads().isReady());
    show();
    eng->runFrame();
    EXPECT_EQ(results, (std::vector<ShowResult>{ShowResult::Finished, ShowResult::Finished, ShowResult::Failed}));
    ads().show();  // no options: nothing awaited, nothing breaks
    eng->runFrame();
}

// ---- the test provider ------------------------------------------------------------------------

TEST_F(AdsFixture, AnInterstitialCountsDown5sOfUnscaledTimeAndClosesFinished) {
    TestAdProvider& p = testProvider();
    eng->time().setTimeScale(0.f);  // paused: the advertisement still ends
    ASSERT_TRUE(ads().isReady(Advertising::defaultPlacement));
    show(Advertising::defaultPlacement);
    ASSERT_TRUE(p.showing());
    EXPECT_FALSE(ads().isReady(Advertising::defaultPlacement)) << "nothing is ready while one shows";
    eng->runFrame();
    EXPECT_EQ(eng->find("Test Advertisement/Countdown")->get<engine::Text>()->text, "Ends in 5 s");
    EXPECT_EQ(eng->find("Test Advertisement/Kind")->get<engine::Text>()->text, "Interstitial");
    // With the frame above this makes 299 frames, or 4.98 s at 60 a second: just short of the end.
    // The two frames that follow carry it past 5 s.
    for (int i = 0; i < 60 * 5 - 2; ++i) eng->runFrame();
    EXPECT_FALSE(eng->find("Test Advertisement/Close"));
    EXPECT_FALSE(eng->find("Test Advertisement/Skip")) << "interstitials have no Skip";
    eng->runFrames(2);
    ASSERT_TRUE(eng->find("Test Advertisement/Close"));
    EXPECT_EQ(eng->find("Test Advertisement/Countdown")->get<engine::Text>()->text, "Finished");
    // Game time never moved, so the countdown cannot have been using it.
    EXPECT_FLOAT_EQ(eng->time().gameTime(), 0.f);
    click("Test Advertisement/Close");
    EXPECT_EQ(results, std::vector<ShowResult>{ShowResult::Finished});
    EXPECT_FALSE(p.showing());
    eng->runFrame();
    EXPECT_FALSE(eng->find(TestAdProvider::panelName)) << "the panel is removed";
}

TEST_F(AdsFixture, AVideoOffersSkipFrom5sUntilItsEndAt15s) {
    TestAdProvider& p = testProvider();
    show();
    EXPECT_EQ(eng->find("Test Advertisement/Kind")->get<engine::Text>()->text, "Rewarded video");
    p.skip();  // too early: the buttons are not there yet
    p.close();
    EXPECT_TRUE(p.showing());
    // 301 frames are just over 5 s, which leaves about 10 of the 15.
    eng->runFrames(60 * 5 + 1);
    ASSERT_TRUE(eng->find("Test Advertisement/Skip"));
    EXPECT_NEAR(p.remaining(), 10.f, 0.05f);
    eng->runFrames(60 * 10);
    EXPECT_FALSE(eng->find("Test Advertisement/Skip")) << "at the end only Close is offered";
    ASSERT_TRUE(eng->find("Test Advertisement/Close"));
    // Skip has no effect once the video has ended; otherwise the result below would be Skipped.
    p.skip();
    EXPECT_TRUE(p.showing());
    p.close();
    eng->runFrame();
    EXPECT_EQ(results, std::vector<ShowResult>{ShowResult::Finished});

    // A second video, skipped.
    show();
    // 6 s lies between the start of Skip at 5 s and the end at 15 s.
    eng->runFrames(60 * 6);
    click("Test Advertisement/Skip");
    EXPECT_EQ(results, (std::vector<ShowResult>{ShowResult::Finished, ShowResult::Skipped}));
}

TEST_F(AdsFixture, ThePanelCoversTheGameItsButtonsAndItsInput) {
    // A game button filling the screen, under the advertisement.
    engine::Object& canvas = eng->createObject("Game Canvas");
    canvas.add<engine::Canvas>().sortingOrder = 100;
    canvas.add<engine::RectTransform>();
    engine::Object& under = canvas.addChild("Button");
    under.add<engine::RectTransform>().stretchToParent();
    under.add<engine::Image>();
    int clicks = 0;
    under.add<engine::Button>().onClick.addListener([&] { ++clicks; });

    TestAdProvider& p = testProvider();
    show();
    // The key is never released in this test, so it still counts as held when the block is lifted
    // near the end.
    input().queue(engine::InputEvent::keyDown(*engine::KeyName::parse("x")));
    eng->runFrame();
    EXPECT_TRUE(input().gameInputBlocked());
    EXPECT_FALSE(engine::Input::getKey("x")) << "the game's keys are blocked";
    EXPECT_TRUE(input().key(*engine::KeyName::parse("x"))) << "the module still sees them";
    click("Game Canvas/Button");
    EXPECT_EQ(clicks, 0) << "the advertisement takes the click";
    EXPECT_TRUE(engine::UiSystem::isPointerOverUi());

    eng->runFrames(60 * 15);
    // Close pressed and held: the block lasts until the button is released.
    glm::vec2 at;
    std::string error;
    ASSERT_TRUE(engine::Input::locateTarget(*eng->find("Test Advertisement/Close"), at, error)) << error;
    // Press and release are queued by hand because click runs a further frame, and the state right
    // after the release is what matters here.
    input().queue(engine::InputEvent::pointerMove(at));
    input().queue(engine::InputEvent::buttonDown(0));
    eng->runFrame();
    input().queue(engine::InputEvent::buttonUp(0));
    eng->runFrame();
    EXPECT_FALSE(p.showing());
    EXPECT_TRUE(input().gameInputBlocked()) << "the click on Close stays away from the game";
    eng->runFrame();
    EXPECT_FALSE(input().gameInputBlocked());
    EXPECT_TRUE(engine::Input::getKey("x"));
    eng->runFrame();
    click("Game Canvas/Button");
    // The same click now counts, so the zero above came from the advertisement and not from a
    // button that never worked.
    EXPECT_EQ(clicks, 1);
}

TEST_F(AdsFixture, ThePanelSurvivesASceneLoad) {
    TestAdProvider& p = testProvider();
    show();
    eng->newScene("Menu");
    // 902 frames pass the 15 s end, all of them in the new scene. The callback from before the
    // load must still get its result.
    eng->runFrames(60 * 15 + 2);
    ASSERT_TRUE(eng->find("Test Advertisement/Close"));
    p.close();
    eng->runFrame();
    EXPECT_EQ(results, std::vector<ShowResult>{ShowResult::Finished});
}

TEST_F(AdsFixture, ReadinessDecidesAndAFoundAdStaysReadyUntilShown) {
    TestAdProvider& never = testProvider(AdReadiness::never());
    EXPECT_FALSE(ads().isReady(Advertising::rewardedVideo));
    // Showing without being ready is allowed: no panel appears, and Failed arrives with the next
    // frame.
    show();
    EXPECT_FALSE(never.showing());
    EXPECT_FALSE(eng->find(TestAdProvider::panelName));
    eng->runFrame();
    EXPECT_EQ(results, std::vector<ShowResult>{ShowResult::Failed});

    TestAdProvider& half = testProvider(AdReadiness::fillRate(50, 3));
    // Every call that finds nothing draws again at 50 %. The cap keeps a provider that never fills
    // from looping forever.
    int tries = 0;
    while (!ads().isReady(Advertising::rewardedVideo) && tries < 100) ++tries;
    ASSERT_LT(tries, 100);
    // If each call drew afresh, 20 hits in a row at 50 % would be about a one in a million chance.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(ads().isReady(Advertising::rewardedVideo)) << "a found ad stays";
    show();
    EXPECT_TRUE(half.showing());
}

TEST_F(AdsFixture, APanelRemovedWhileShownEndsItFailedAndTheButtonsDoNothingAfterwards) {
    TestAdProvider& p = testProvider();
    show();
    // The panel goes away without Skip or Close, so the provider has to notice the loss itself
    // during the next frame.
    eng->destroyNow(*eng->find(TestAdProvider::panelName));
    eng->runFrame();
    EXPECT_FALSE(p.showing());
    EXPECT_EQ(results, std::vector<ShowResult>{ShowResult::Failed});
    EXPECT_TRUE(engine::Log::contains("its panel was removed", engine::LogLevel::Error));
    // Late calls must not add a second result; the list stays at one entry.
    p.close();
    p.skip();
    eng->runFrame();
    EXPECT_EQ(results.size(), 1u);
    // Close was never pressed, so the block has to end with the lost panel, or the game would stay
    // without input.
    EXPECT_FALSE(input().gameInputBlocked());
}
