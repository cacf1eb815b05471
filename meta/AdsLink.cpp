#include "meta/AdsLink.h"

namespace game::ads {

// No advertising manager is part of the game yet.
bool exists() { return false; }
void showNormalAd() {}
engine::Routine delayShowNormalAd(float seconds) { co_await engine::wait(seconds); }
void showRewardVideo() {}
int goldReward() { return defaultGoldReward; }
void setDiamondRewardVictory(int) {}
int diamondRewardVictory() { return 0; }

}  // namespace game::ads
