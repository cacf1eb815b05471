/*
 * Keeps an on-screen diamond count in step with the preference store, which holds the real figure.
 * The wallet reads the store when it is enabled and started, and again before each addition, since
 * other code writes the same key. The reward buttons only record a choice and start a video.
 */
#include "meta/Vel_Diamond.h"

#include "engine/core/Engine.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Text.h"
#include "meta/AdsLink.h"

namespace game {

engine::Ref<Vel_Diamond> Vel_Diamond::instance;

void Vel_Diamond::describe(engine::Fields<Vel_Diamond>& f) {
    f.field("txtDiamond", &Vel_Diamond::txtDiamond).field("diamond", &Vel_Diamond::diamond);
    f.op("Add_Diamond", &Vel_Diamond::Add_Diamond).op("btn_AddDiamon_Reward", &Vel_Diamond::btn_AddDiamon_Reward);
    f.op("btn_AddDiamon_Reward_Victory", &Vel_Diamond::btn_AddDiamon_Reward_Victory);
}

void Vel_Diamond::show() {
    if (txtDiamond) txtDiamond->text = ": " + std::to_string(diamond);
}

void Vel_Diamond::onCreate() { instance = this; }

void Vel_Diamond::onEnable() {
    diamond = engine::prefs().getInt("diamond", initDiamond);
    show();
}

void Vel_Diamond::onStart() {
    diamond = engine::prefs().getInt("diamond", initDiamond);
    // Writes the starting count back, so that readers which default to 0, such as
    // Vel_MenuManager::Victory, find 10 for a new player.
    engine::prefs().setInt("diamond", diamond);
    show();
}

void Vel_Diamond::Add_Diamond(int _amount) {
    // Adds to the stored count, not only the cached one: a victory writes its bonus straight to
    // the store, and adding to a stale cache would overwrite that bonus.
    diamond = engine::prefs().getInt("diamond", diamond) + _amount;
    engine::prefs().setInt("diamond", diamond);
    show();
}

void Vel_Diamond::creditStored(int _amount) {
    // With nothing stored, a credit of 5 stores 15. A wallet on screen is not refreshed by this.
    engine::prefs().setInt("diamond", engine::prefs().getInt("diamond", initialCount) + _amount);
}

void Vel_Diamond::btn_AddDiamon_Reward() {
    if (!ads::exists()) return;
    // Recorded before the video starts. The number differs by button: 1 in Vel_MenuManager, 2
    // here, 3 for the victory offer.
    engine::prefs().setInt("ChooseReward", 2);
    ads::showRewardVideo();
}

void Vel_Diamond::btn_AddDiamon_Reward_Victory() {
    if (!ads::exists()) return;
    if (engine::Object* offer = engine::Engine::get().find("imgChoe_MoreDiamond")) offer->setActive(false);
    engine::prefs().setInt("ChooseReward", 3);
    ads::showRewardVideo();
}

}  // namespace game
