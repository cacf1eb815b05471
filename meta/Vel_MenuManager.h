#pragma once
// The overlay panels of a level: current-level label, pause, victory, game over and the
// gem-or-video panel that buys extra coins. Victory is where the player's progress is stored.

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"
#include "engine/ui/Text.h"

namespace game {

class Vel_MenuManager : public engine::Behaviour {
public:
    static engine::Ref<Vel_MenuManager> instance;

    engine::Ref<engine::Text>   txtCurrentLevel;
    engine::Ref<engine::Object> Panel_Pause;
    engine::Ref<engine::Object> Panel_Choose_Gem_Ads;  ///< animation states "In" and "Out"
    engine::Ref<engine::Object> Panel_Gameover;
    engine::Ref<engine::Object> Panel_Victory;
    engine::Ref<engine::Text>   txtLevelPass;
    engine::Ref<engine::Text>   txtDiamonBonus;
    engine::Ref<engine::Text>   txtDiamond_Bonus_In_btnAds_Victory;
    engine::Ref<engine::Object> Mobile_Joystick;

    void onCreate() override;
    void onStart() override;

    void btnPause();
    void btnResumeGame();
    void btnResetGame();
    void btnGo_Menu();
    void btnNextLevel();
    void btnChoose_Gem_Video();
    void btnChoose_Gem_Video_Exit();
    void btnUse_Gem();
    void btnVideoReward();
    void Victory();
    void Gameover();

    static void describe(engine::Fields<Vel_MenuManager>& f);

private:
    engine::Routine Delay_Use_Gem();

    int Gem_Amount = 10;
    int Diamond_Bonus = 0;
};

}  // namespace game
