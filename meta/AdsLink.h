#pragma once
// The game's calls into the advertising manager, which outlives scene loads. Builds without an
// advertising manager answer "absent", and every advertising step is skipped, as callers expect
// of an optional manager.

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
