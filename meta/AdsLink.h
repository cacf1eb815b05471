#pragma once
// The game's calls into the advertising manager (AdsManager), which outlives scene loads. With
// no manager running they answer "absent", and callers skip every advertising step, as they do
// for any optional manager.

#include "engine/core/Routine.h"

namespace game::ads {

bool exists();                      ///< an advertising manager is running
void showNormalAd();                ///< an interstitial attempt
engine::Routine delayShowNormalAd(float seconds);
void showRewardVideo();
int  goldReward();                  ///< coins of a coin reward (150 by default)
void setDiamondRewardVictory(int diamonds);
int  diamondRewardVictory();

constexpr int defaultGoldReward = 150;

}  // namespace game::ads
