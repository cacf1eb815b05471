/*
 * Puts a mock advertisement on a canvas of its own and runs its countdown. show uses up the loaded
 * placement, stores the callback and builds the panel; update then advances `elapsed_`, and
 * refresh turns that time into text, bar and buttons. Skip, Close and a lost panel all go through
 * end, which reports the result. A stored `done_` is the sign that something is showing, so it is
 * set before the panel is built and cleared before the callback runs.
 */
#include "engine/ads/TestAdProvider.h"

#include <cmath>

#include "engine/ads/Advertising.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {
namespace {

constexpr Color backdrop{0.05f, 0.06f, 0.09f, 1.f};
constexpr Color marker{0.98f, 0.78f, 0.10f, 1.f};
constexpr Color ink{0.05f, 0.05f, 0.05f, 1.f};
constexpr Color paper{0.96f, 0.96f, 0.96f, 1.f};

/// A child element centred at `offset` from its parent's centre (canvas units).
Object& element(Object& parent, const char* name, glm::vec2 offset, glm::vec2 size) {
    Object& o = parent.addChild(name);
    auto& r = o.add<RectTransform>();
    r.anchoredPosition = offset;
    r.sizeDelta = size;
    return o;
}

Text& label(Object& o, const std::string& text, int size, Color color) {
    auto& t = o.add<Text>();
    t.text = text;
    t.fontSize = size;
    t.color = color;
    t.alignment = TextAnchor::MiddleCenter;
    // The label lies over its button or backdrop; taking no hits, it leaves the click to the
    // element beneath.
    t.raycastTarget = false;
    return t;
}

Image& fill(Object& o, Color color, bool takesHits = false) {
    auto& i = o.add<Image>();
    i.color = color;
    i.raycastTarget = takesHits;
    return i;
}

}  // namespace

TestAdProvider::TestAdProvider(AdReadiness readiness) : readiness_(std::move(readiness)) {}

TestAdProvider::~TestAdProvider() {
    // The button listeners hold weak references to this token, so a click that arrives after this
    // point does nothing instead of calling into a destroyed provider.
    alive_.reset();
    if (panel_ && Engine::exists()) Engine::get().destroy(*panel_);
}

bool TestAdProvider::isReady(std::string_view placement) {
    if (showing()) return false;
    // The map compares with std::less<>, so the lookup needs no temporary string; one is made only
    // for a placement asked for the first time.
    auto it = loaded_.find(placement);
    if (it == loaded_.end()) it = loaded_.emplace(std::string(placement), false).first;
    if (!it->second) it->second = readiness_.draw();
    return it->second;
}

void TestAdProvider::show(std::string_view placement, Done done) {
    // isReady draws for a placement not yet loaded, so a show can succeed without an earlier
    // request.
    if (showing() || !isReady(placement)) {
        if (done) done(ShowResult::Failed);
        return;
    }
    loaded_[std::string(placement)] = false;  // the next request loads a new one
    // An empty callback is replaced by one that does nothing, because showing() tests `done_`:
    // left empty, the panel would appear but its countdown would never advance.
    done_ = done ? std::move(done) : Done([](ShowResult) {});
    video_ = placement == Advertising::rewardedVideo;
    length_ = video_ ? videoSeconds : interstitialSeconds;
    elapsed_ = 0.f;
    build(video_);
    // Sets the countdown text and hides both buttons at once, before the first update comes.
    refresh();
}

void TestAdProvider::build(bool video) {
    Engine& e = Engine::get();
    Object& root = e.createObject(panelName);
    auto& canvas = root.add<Canvas>();
    canvas.referenceResolution = {1280.f, 720.f};
    canvas.matchWidthOrHeight = 0.5f;
    canvas.sortingOrder = sortingOrder;
    root.add<RectTransform>();
    e.keepOnLoad(root);  // a retry or a menu press loads a scene under it

    Object& back = root.addChild("Backdrop");
    back.add<RectTransform>().stretchToParent();
    fill(back, backdrop, true);  // takes every pointer hit: nothing under the panel is clicked

    // Marker bands at the top and the bottom, so no one mistakes it for the game or a real ad.
    for (const auto& [name, y] : {std::pair{"Marker Top", 1.f}, std::pair{"Marker Bottom", 0.f}}) {
        // `y` is both anchor and pivot, so each band sits on its own edge, 1 for the top and 0 for
        // the bottom, and extends inward.
        Object& band = root.addChild(name);
        auto& r = band.add<RectTransform>();
        r.anchorMin = {0.f, y};
        r.anchorMax = {1.f, y};
        r.pivot = {0.5f, y};
        r.sizeDelta = {0.f, 56.f};
        fill(band, marker);
        Object& text = band.addChild("Text");
        text.add<RectTransform>().stretchToParent();
        label(text, "TEST ADVERTISEMENT  -  NOT A REAL AD  -  TEST ADVERTISEMENT", 26, ink);
    }

    label(element(root, "Title", {0.f, 150.f}, {1100.f, 110.f}), "TEST ADVERTISEMENT", 84, marker);
    kind_ = label(element(root, "Kind", {0.f, 60.f}, {1000.f, 50.f}), video ? "Rewarded video" : "Interstitial", 38, paper);
    label(element(root, "Notice", {0.f, 5.f}, {1100.f, 40.f}),
          "The game's own test service: nothing is fetched and no real advertisement is shown.", 24, paper);
    countdown_ = label(element(root, "Countdown", {0.f, -70.f}, {800.f, 60.f}), "", 44, paper);

    Object& bar = element(root, "Progress", {0.f, -130.f}, {640.f, 18.f});
    fill(bar, Color(0.25f, 0.27f, 0.32f, 1.f));
    Object& barFill = bar.addChild("Fill");
    barFill.add<RectTransform>().stretchToParent();
    Image& f = fill(barFill, marker);
    f.type = ImageType::Filled;
    f.fillMethod = FillMethod::Horizontal;
    f.setFillAmount(0.f);
    progress_ = barFill;

    // Captured by value as a weak pointer: a shared one would keep the token alive and defeat the
    // check in the listeners.
    std::weak_ptr<int> alive = alive_;
    auto button = [&](const char* name, float x, const char* text, void (TestAdProvider::*action)()) -> Object& {
        Object& b = element(root, name, {x, -230.f}, {260.f, 76.f});
        fill(b, paper, true);
        b.add<Button>().onClick.addListener([alive, this, action] {
            if (!alive.expired()) (this->*action)();
        });
        Object& t = b.addChild("Text");
        t.add<RectTransform>().stretchToParent();
        label(t, text, 34, ink);
        return b;
    };
    skipButton_ = button("Skip", -170.f, "Skip", &TestAdProvider::skip);
    closeButton_ = button("Close", 170.f, "Close", &TestAdProvider::close);
    panel_ = root;
}

void TestAdProvider::refresh() {
    const bool over = elapsed_ >= length_;
    if (countdown_) {
        // Rounded up, so 4.2 s left reads as 5 and the count does not show 0 before "Finished"
        // replaces it.
        const int left = int(std::ceil(std::max(0.f, length_ - elapsed_)));
        countdown_->text = over ? "Finished" : "Ends in " + std::to_string(left) + " s";
    }
    if (progress_)
        if (auto* i = progress_->get<Image>()) i->setFillAmount(length_ > 0.f ? std::min(1.f, elapsed_ / length_) : 1.f);
    // Skip is offered for a video from 5 s until just before 15 s, when Close takes its place; an
    // interstitial never offers it.
    if (skipButton_) skipButton_->setActive(video_ && !over && elapsed_ >= skipAfterSeconds);
    if (closeButton_) closeButton_->setActive(over);
}

void TestAdProvider::update(float unscaledSeconds) {
    if (!showing()) return;
    // Without this exit `done_` would stay set with no button left to clear it, and the service
    // would keep the game's input blocked.
    if (!panel_ || panel_->removalPending()) {
        logError("test advertisement: its panel was removed while it was shown");
        end(ShowResult::Failed);
        return;
    }
    // A negative step counts as zero, so the countdown never runs backwards.
    elapsed_ += std::max(0.f, unscaledSeconds);
    refresh();
}

void TestAdProvider::skip() {
    // Repeats the conditions under which refresh shows the button, since skip is public and can be
    // called without it.
    if (showing() && video_ && elapsed_ >= skipAfterSeconds && elapsed_ < length_) end(ShowResult::Skipped);
}

void TestAdProvider::close() {
    if (showing() && elapsed_ >= length_) end(ShowResult::Finished);
}

void TestAdProvider::end(ShowResult result) {
    if (panel_ && !panel_->removalPending()) Engine::get().destroy(*panel_);
    panel_ = skipButton_ = closeButton_ = progress_ = nullptr;
    countdown_ = kind_ = nullptr;
    // The callback is moved out and `done_` cleared before the call, so showing() is already false
    // inside it and it may start the next show. The explicit null is needed because a moved-from
    // std::function has an unspecified value.
    Done done = std::move(done_);
    done_ = nullptr;
    done(result);
}

}  // namespace engine
