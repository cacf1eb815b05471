#pragma once
// The one behaviour that talks to the advertising service. It survives every scene load (a
// copy that comes with a reloaded scene removes itself) and is reached through `instance`.
// Interstitials are throttled to one attempt per 50 s of game time; a rewarded video that is
// watched to its end pays, 0.9 s later, the reward chosen by the button that asked for it
// (the preference key "ChooseReward": 1 coins, 2 diamonds, 3 the victory's diamonds).

#include "engine/ads/AdProvider.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"

namespace game {

class CharacterPlacement;

class AdsManager : public engine::Behaviour {
public:
    static engine::Ref<AdsManager> instance;  ///< set at the start step of the surviving manager

    int goldReward = 150;             ///< coins of reward choice 1 and of a gem purchase
    int diamondReward_Victory = 20;   ///< diamonds of reward choice 3; every victory sets it

    void onCreate() override;
    void onStart() override;

    /// An interstitial attempt, unless the last one was less than 50 s of game time ago.
    void ShowNormalAd();
    /// Waits `_timer` seconds of game time, then makes an interstitial attempt; the caller
    /// starts it on its own behaviour, so it ends unfired when the caller's scene goes.
    engine::Routine DelayShowNormalAd(float _timer);
    void ShowRewardVideo();

    /// `instance` is set and its object is neither removed nor about to be.
    static bool exists();
    /// Adds a manager to the running scene when it holds none (a level started directly).
    static void ensureInScene();

    static void describe(engine::Fields<AdsManager>& f);

private:
    void ShowRewardedAd();
    /// `level`: the level in which the video was asked for; coins go to it only.
    void HandleShowResult(engine::ShowResult result, engine::Ref<CharacterPlacement> level);
    engine::Routine Reward_VideoAds(engine::Ref<CharacterPlacement> level);

    int diamondReward = 10;
    int ChooseReward = 0;
};

}  // namespace game
