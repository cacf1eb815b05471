#pragma once
// Shows a slider's value as text beside it ("70 m", "80 %"), kept in step every frame, also
// while the game is paused.

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace game {

class SliderValueLabel : public engine::Behaviour {
public:
    engine::Ref<engine::Slider> slider;
    engine::Ref<engine::Text>   text;
    float       scale = 1.f;   ///< the value shown is the slider's times this (100 for percent)
    int         decimals = 0;  ///< [Limit: 0 … 3] digits after the point
    std::string suffix;        ///< appended, unit included (" m", " %")

    void onLateFrame() override;

    static void describe(engine::Fields<SliderValueLabel>& f);
};

}  // namespace game
