#include "meta/AdsManager.h"

#include "engine/ads/Advertising.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"
#include "meta/Constants.h"
#include "meta/SoundManager.h"
#include "meta/Vel_Diamond.h"
#include "placement/CharacterPlacement.h"

namespace game {

engine::Ref<AdsManager> AdsManager::instance;

namespace {
void payDiamonds(int diamonds) {
    // The wallet of a scene that was left is gone: the diamonds still reach the store.
    if (Vel_Diamond::instance && !Vel_Diamond::instance->object().removalPending())
        Vel_Diamond::instance->Add_Diamond(diamonds);
    else
        Vel_Diamond::creditStored(diamonds);
}
}  // namespace

void AdsManager::describe(engine::Fields<AdsManager>& f) {
    f.field("goldReward", &AdsManager::goldReward).field("diamondReward_Victory", &AdsManager::diamondReward_Victory);
    f.op("ShowNormalAd", &AdsManager::ShowNormalAd).op("ShowRewardVideo", &AdsManager::ShowRewardVideo);
}

bool AdsManager::exists() { return instance && !instance->object().removalPending(); }

void AdsManager::ensureInScene() {
    engine::Engine& e = engine::Engine::get();
    if (exists() || e.findObjectOfType<AdsManager>()) return;
    e.createObject("Ads Manager").add<AdsManager>();
}

void AdsManager::onCreate() {
    if (exists()) engine::destroy(object());  // the copy of a reloaded scene
}

void AdsManager::onStart() {
    // Two managers in one first scene both pass their creation steps; the second to start goes.
    if (exists() && instance.get() != this) {
        engine::destroy(object());
        return;
    }
    instance = this;
    engine::Engine::get().keepOnLoad(object());
}

void AdsManager::ShowNormalAd() {
    const float now = engine::time().gameTime();
    if (now - Constants::TimeLast_Ads < Constants::TimeToShowAds) return;
    Constants::TimeLast_Ads = now;
    engine::Advertising& ads = engine::Advertising::get();
    if (ads.isReady()) ads.show();
}

engine::Routine AdsManager::DelayShowNormalAd(float _timer) {
    co_await engine::wait(_timer);
    // The manager that made the routine is not the one that runs it; ask the surviving one.
    if (exists()) instance->ShowNormalAd();
}

void AdsManager::ShowRewardVideo() { ShowRewardedAd(); }

void AdsManager::ShowRewardedAd() {
    engine::Advertising& ads = engine::Advertising::get();
    if (!ads.isReady(engine::Advertising::rewardedVideo)) {
        engine::logInfo("Reward Video isn't Ready");
        return;
    }
    engine::Ref<AdsManager> self(this);
    engine::Ref<CharacterPlacement> level = CharacterPlacement::instance;
    ads.show(engine::Advertising::rewardedVideo, {[self, level](engine::ShowResult result) {
                 if (self) self->HandleShowResult(result, level);
             }});
}

void AdsManager::HandleShowResult(engine::ShowResult result, engine::Ref<CharacterPlacement> level) {
    switch (result) {
        case engine::ShowResult::Failed: engine::logError("The ad failed to be shown."); break;
        case engine::ShowResult::Skipped: engine::logInfo("The ad was skipped before reaching the end."); break;
        case engine::ShowResult::Finished:
            engine::logInfo("The ad was successfully shown.");
            startRoutine(Reward_VideoAds(level));
            break;
    }
}

engine::Routine AdsManager::Reward_VideoAds(engine::Ref<CharacterPlacement> level) {
    co_await engine::wait(0.9f);
    ChooseReward = engine::prefs().getInt("ChooseReward", 1);
    if (SoundManager::instance) SoundManager::instance->soundHitBlue();
    switch (ChooseReward) {
        case 3: payDiamonds(diamondReward_Victory); break;
        case 2: payDiamonds(diamondReward); break;
        case 1:
            // Coins belong to one level: those of a level that was left are not paid into another.
            if (level && level == CharacterPlacement::instance && !level->object().removalPending())
                level->Vel_MoreCoin(goldReward);
            else
                engine::logInfo("video reward: " + std::to_string(goldReward) + " coins dropped, their level was left");
            break;
        default: break;
    }
}

}  // namespace game
