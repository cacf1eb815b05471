#pragma once
// The advertising service of the platform: is a placement ready, show an advertisement of the
// default placement, show the placement "rewardedVideo" with a result callback. The game never
// sets it up; the app installs a provider (AdProvider.h) before the first scene:
//
//   auto& ads = engine::Advertising::get();
//   ads.setProvider(std::make_unique<engine::TestAdProvider>(engine::AdReadiness::always()));
//   if (ads.isReady(engine::Advertising::rewardedVideo))
//       ads.show(engine::Advertising::rewardedVideo, {[](engine::ShowResult r) { … }});
//
// Details at the end of this header.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/ads/AdProvider.h"
#include "engine/core/Module.h"

namespace engine {

/// What a show is given: the callback that receives its result (may be empty).
struct ShowOptions {
    std::function<void(ShowResult)> resultCallback;
};

class Advertising final : public Module {
public:
    const char* name() const override { return "advertising"; }
    static constexpr std::string_view defaultPlacement = "video";
    static constexpr std::string_view rewardedVideo = "rewardedVideo";

    Advertising();
    ~Advertising() override;
    int  order() const override { return -50; }  ///< after the UI (-100), whose clicks close an ad
    void frameInput() override;

    /// The running engine's advertising service, made on first use (with no provider).
    static Advertising& get();

    /// Replaces the provider (null: none; nothing is ready then).
    void         setProvider(std::unique_ptr<AdProvider> provider);
    AdProvider*  provider() const { return provider_.get(); }
    template <class T> T* providerAs() const { return dynamic_cast<T*>(provider_.get()); }

    bool isReady(std::string_view placement = defaultPlacement) const;
    /// Shows an advertisement of the placement with no options (no result is awaited).
    void show(std::string_view placement = defaultPlacement);
    /// Shows one; the callback gets its one result on the main loop, in this module's step.
    void show(std::string_view placement, ShowOptions options);
    /// An advertisement covers the game now.
    bool showing() const;

private:
    struct Pending { std::function<void(ShowResult)> callback; ShowResult result; };
    void updateInputBlock();

    std::unique_ptr<AdProvider> provider_;
    std::shared_ptr<std::deque<Pending>> pending_ = std::make_shared<std::deque<Pending>>();
    bool holdBlockUntilRelease_ = false;
};

}  // namespace engine

// Results. A provider reports the end of a show once; the service keeps the result and calls
// the show's callback in its frame step (after the UI's input step, before the start pass and
// every behaviour), so callbacks never run inside `show` or inside a provider's drawing. A show
// without a provider, or of a placement that is not ready, ends at once as failed.
//
// Input. While an advertisement covers the game, Input::setGameInputBlocked holds; after it
// closes, the block lasts until the pointer that closed it is released, so the click on Close
// never reaches the game. Its countdowns run on unscaled time (Time::unscaledFrameTime), so an
// advertisement shown while the game is paused still ends.
