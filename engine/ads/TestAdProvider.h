#pragma once
// The default advertising provider: no network, no ad network, nothing fetched. It draws a
// full-screen panel over everything in the game window, marked plainly as a test
// advertisement, with a countdown: 5 s for an interstitial, 15 s for a rewarded video. A video
// offers Skip after 5 s ("skipped"); Close appears when the countdown ends ("finished"). The
// countdown runs on unscaled time, so it also ends while the game is paused.
//
// Readiness follows an AdReadiness setting. A placement found ready stays ready until it is
// shown (like a loaded advertisement); one found empty is drawn again at the next request.
// Nothing is ready while an advertisement is on screen.
//
// The panel is a screen canvas named "Test Advertisement" that survives scene loads, in front
// of every other canvas; its backdrop takes every pointer hit, so nothing under it is clicked.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/ads/AdProvider.h"
#include "engine/ads/AdReadiness.h"
#include "engine/core/Ref.h"

namespace engine {

class Object;
class Text;

class TestAdProvider final : public AdProvider {
public:
    static constexpr float interstitialSeconds = 5.f;  ///< [Unit: s] unscaled
    static constexpr float videoSeconds = 15.f;        ///< [Unit: s] unscaled
    static constexpr float skipAfterSeconds = 5.f;     ///< [Unit: s] videos only
    static constexpr int   sortingOrder = 32000;       ///< in front of the game's canvases
    static constexpr const char* panelName = "Test Advertisement";

    explicit TestAdProvider(AdReadiness readiness = AdReadiness::always());
    ~TestAdProvider() override;

    bool isReady(std::string_view placement) override;
    void show(std::string_view placement, Done done) override;
    void update(float unscaledSeconds) override;
    bool showing() const override { return bool(done_); }

    AdReadiness& readiness() { return readiness_; }
    /// [Unit: s] left on the countdown of the advertisement on screen (0 when none).
    float remaining() const { return showing() ? std::max(0.f, length_ - elapsed_) : 0.f; }
    Object* panel() const { return panel_.get(); }
    /// What the panel's buttons do; ignored while the button is not offered.
    void skip();
    void close();

private:
    void build(bool video);
    void refresh();
    void end(ShowResult result);

    AdReadiness                 readiness_;
    std::map<std::string, bool, std::less<>> loaded_;
    Done        done_;
    bool        video_ = false;
    float       length_ = 0.f, elapsed_ = 0.f;
    Ref<Object> panel_, skipButton_, closeButton_;
    Ref<Text>   countdown_, kind_;
    Ref<Object> progress_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  ///< the buttons' listeners check it
};

}  // namespace engine
