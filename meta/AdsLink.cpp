/*
 * Forwards to the running AdsManager, checking exists() before each use of its instance. Without
 * one, actions do nothing, a victory reward being set is dropped, and the getters return 150 coins
 * and 0 diamonds.
 */
#include "meta/AdsLink.h"

#include "meta/AdsManager.h"

namespace game::ads {

bool exists() { return AdsManager::exists(); }
void showNormalAd() {
    if (exists()) AdsManager::instance->ShowNormalAd();
}
engine::Routine delayShowNormalAd(float seconds) {
    if (exists()) return AdsManager::instance->DelayShowNormalAd(seconds);
    // An empty routine, with no wait and no ad behind it.
    return {};
}
void showRewardVideo() {
    if (exists()) AdsManager::instance->ShowRewardVideo();
}
int goldReward() { return exists() ? AdsManager::instance->goldReward : defaultGoldReward; }
void setDiamondRewardVictory(int diamonds) {
    if (exists()) AdsManager::instance->diamondReward_Victory = diamonds;
}
int diamondRewardVictory() { return exists() ? AdsManager::instance->diamondReward_Victory : 0; }

}  // namespace game::ads
