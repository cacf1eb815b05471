/*
 * Handles the level's overlay buttons and its two outcomes by switching panels, setting the time
 * scale and loading scenes. Progress and diamonds travel through the preference store: Victory
 * writes the next level, and onStart reads it in the scene loaded afterwards. A gem purchase runs
 * from btnUse_Gem through a delayed routine to CharacterPlacement, which receives the coins. Steps
 * that need advertising are skipped when no advertising manager exists.
 */
#include "meta/Vel_MenuManager.h"

#include "engine/anim/Animator.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Text.h"
#include "meta/AdsLink.h"
#include "meta/SoundManager.h"
#include "meta/Vel_Diamond.h"
#include "placement/CharacterPlacement.h"

namespace game {

engine::Ref<Vel_MenuManager> Vel_MenuManager::instance;

void Vel_MenuManager::describe(engine::Fields<Vel_MenuManager>& f) {
    using M = Vel_MenuManager;
    f.field("txtCurrentLevel", &M::txtCurrentLevel).field("Panel_Pause", &M::Panel_Pause);
    f.field("Panel_Choose_Gem_Ads", &M::Panel_Choose_Gem_Ads).field("Panel_Gameover", &M::Panel_Gameover);
    f.field("Panel_Victory", &M::Panel_Victory).field("txtLevelPass", &M::txtLevelPass);
    f.field("txtDiamonBonus", &M::txtDiamonBonus);
    f.field("txtDiamond_Bonus_In_btnAds_Victory", &M::txtDiamond_Bonus_In_btnAds_Victory);
    f.field("Mobile_Joystick", &M::Mobile_Joystick);
    f.op("btnPause", &M::btnPause).op("btnResumeGame", &M::btnResumeGame).op("btnResetGame", &M::btnResetGame);
    f.op("btnGo_Menu", &M::btnGo_Menu).op("btnNextLevel", &M::btnNextLevel);
    f.op("btnChoose_Gem_Video", &M::btnChoose_Gem_Video).op("btnChoose_Gem_Video_Exit", &M::btnChoose_Gem_Video_Exit);
    f.op("btnUse_Gem", &M::btnUse_Gem).op("btnVideoReward", &M::btnVideoReward);
}

namespace {
// These two helpers skip references that are not set, so a scene may leave out labels and panels.
void setText(const engine::Ref<engine::Text>& t, const std::string& s) {
    if (t) t->text = s;
}
void setActive(const engine::Ref<engine::Object>& o, bool on) {
    if (o) o->setActive(on);
}
SoundManager* sounds() { return SoundManager::instance.get(); }
}  // namespace

void Vel_MenuManager::onCreate() { instance = this; }

void Vel_MenuManager::onStart() {
    // The stored level counts from 0 and the label from 1, so a new player sees "Level : 1".
    setText(txtCurrentLevel, "Level : " + std::to_string(engine::prefs().getInt("level", 0) + 1));
    engine::time().setTimeScale(1.f);
    // Battle speed 0 silences the listener; a level (re)loaded after it sounds as the settings say.
    engine::AudioListener::setVolume(engine::prefs().getFloat("volume", 1.f));
}

void Vel_MenuManager::btnPause() {
    setActive(Panel_Pause, true);
    engine::time().setTimeScale(0.f);
}

void Vel_MenuManager::btnResumeGame() {
    setActive(Panel_Pause, false);
    engine::time().setTimeScale(1.f);
}

void Vel_MenuManager::btnResetGame() {
    if (ads::exists()) ads::showNormalAd();
    // The pause panel may have left the scale at 0, and the reloaded scene must not start frozen.
    engine::time().setTimeScale(1.f);
    engine::Engine& e = engine::Engine::get();
    const int index = e.activeSceneIndex();
    if (index >= 0) e.loadScene(index);
    else e.loadScene(e.activeSceneName());  // a scene outside the build list reloads by name
}

void Vel_MenuManager::btnGo_Menu() {
    if (ads::exists()) ads::showNormalAd();
    engine::time().setTimeScale(1.f);
    engine::loadScene("Menu");
}

void Vel_MenuManager::btnNextLevel() {
    // The routine belongs to CharacterPlacement but is started on this behaviour; without a
    // placement the button does nothing.
    if (CharacterPlacement::instance) startRoutine(CharacterPlacement::instance->openLevel());
}

void Vel_MenuManager::btnChoose_Gem_Video() {
    setActive(Panel_Choose_Gem_Ads, true);
    if (Panel_Choose_Gem_Ads)
        if (auto* a = Panel_Choose_Gem_Ads->get<engine::Animator>()) a->play("In");
}

// Only starts the closing animation; the panel object is not deactivated here.
void Vel_MenuManager::btnChoose_Gem_Video_Exit() {
    if (Panel_Choose_Gem_Ads)
        if (auto* a = Panel_Choose_Gem_Ads->get<engine::Animator>()) a->play("Out");
}

void Vel_MenuManager::btnUse_Gem() {
    // Tested first, because without a wallet nothing could be deducted and the coins would be
    // free.
    if (!Vel_Diamond::instance) {
        engine::logInfo("No diamond wallet in this scene: the gem purchase pays nothing");
        return;
    }
    const int d = engine::prefs().getInt("diamond", 0);
    // The price is Gem_Amount, 10: a stored 9 is turned away with the sound, while exactly 10
    // passes and leaves 0.
    if (d < Gem_Amount) {
        if (sounds()) sounds()->soundNotEnoughCoin();
        return;
    }
    if (sounds()) sounds()->soundClick();
    {
        // The inner braces end the batch before the panel closes and the delayed payout begins.
        engine::PrefBatch purchase;  // every key the purchase writes is saved together
        if (Vel_Diamond::instance) Vel_Diamond::instance->Add_Diamond(-Gem_Amount);
    }
    btnChoose_Gem_Video_Exit();
    startRoutine(Delay_Use_Gem());
}

// Pays out the coins after the diamonds have been taken. Everything is looked up after the wait,
// so the payout goes to the placement that exists at that moment.
engine::Routine Vel_MenuManager::Delay_Use_Gem() {
    co_await engine::wait(1.1f);
    if (sounds()) sounds()->soundHitBlue();
    // Without an advertising manager the purchase pays the manager's default coin reward.
    const int coins = ads::exists() ? ads::goldReward() : ads::defaultGoldReward;
    if (CharacterPlacement::instance) CharacterPlacement::instance->Vel_MoreCoin(coins);
}

void Vel_MenuManager::btnVideoReward() {
    if (!ads::exists()) return;
    engine::prefs().setInt("ChooseReward", 1);
    ads::showRewardVideo();
}

void Vel_MenuManager::Victory() {
    if (ads::exists()) startRoutine(ads::delayShowNormalAd(2.f));
    setActive(Mobile_Joystick, false);
    // The bonus, the unlock and the advance are one result: a crash saves all three or none.
    engine::PrefBatch result;
    // For a stored level of 3 the bonus is 5, the video reward is 5 / 2 + 8 = 10 by whole-number
    // division, the label reads "LEVEL 4 PASSED", and the store gets "level4" = 1 and "level" = 4.
    const int level = engine::prefs().getInt("level", 0);
    Diamond_Bonus = level + 2;
    setText(txtDiamonBonus, "+ " + std::to_string(level + 2));
    // Goes straight to the store, so a wallet's cached count is stale until it reads again.
    engine::prefs().setInt("diamond", engine::prefs().getInt("diamond", 0) + Diamond_Bonus);
    if (ads::exists()) ads::setDiamondRewardVictory(Diamond_Bonus / 2 + 8);
    setActive(Panel_Victory, true);
    // Must follow setDiamondRewardVictory above, since the label shows the amount read back from
    // the advertising side.
    if (ads::exists()) setText(txtDiamond_Bonus_In_btnAds_Victory, "+ " + std::to_string(ads::diamondRewardVictory()));
    setText(txtLevelPass, "LEVEL " + std::to_string(level + 1) + " PASSED");
    engine::prefs().setInt("level" + std::to_string(level + 1), 1);
    engine::prefs().setInt("level", level + 1);
    // Ends the batch explicitly, after the last of the three writes and before the sound.
    result.commit();
    if (sounds()) sounds()->soundVictory();
}

// Writes nothing to the store, so the player's level stays the same and a reload offers it again.
void Vel_MenuManager::Gameover() {
    if (ads::exists()) startRoutine(ads::delayShowNormalAd(0.1f));
    setActive(Mobile_Joystick, false);
    setActive(Panel_Gameover, true);
    if (sounds()) sounds()->soundLose();
}

}  // namespace game
