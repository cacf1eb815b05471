#pragma once
// A diamond counter on screen: keeps a cached copy of the stored count ("diamond"), shows it,
// adds signed amounts, and carries the two buttons that offer diamonds for a rewarded video.

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"
#include "engine/ui/Text.h"

namespace game {

class Vel_Diamond : public engine::Behaviour {
public:
    static engine::Ref<Vel_Diamond> instance;  ///< the wallet created last

    engine::Ref<engine::Text> txtDiamond;
    int diamond = 0;  ///< cached count

    void onCreate() override;
    void onEnable() override;
    void onStart() override;
    void Add_Diamond(int _amount);
    /// Adds to the stored count with no wallet (a reward whose wallet's scene was left); the
    /// count of a player who has none stored is `initDiamond`, as for a wallet.
    static void creditStored(int _amount);
    void btn_AddDiamon_Reward();
    void btn_AddDiamon_Reward_Victory();

    static void describe(engine::Fields<Vel_Diamond>& f);

private:
    void show();
    static constexpr int initialCount = 10;
    int initDiamond = initialCount;
};

}  // namespace game
