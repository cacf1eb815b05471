#include "app/Registration.h"

#include "battle/Archer.h"
#include "battle/EnemyArmy.h"
#include "battle/Unit.h"
#include "battle/WalkArea.h"
#include "camera/CameraRotate.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Assets.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/Physics.h"
#include "engine/render/RenderTypes.h"
#include "engine/ui/UiTypes.h"
#include "menu/ApplicationManager.h"
#include "menu/BackToMenu.h"
#include "menu/Menu.h"
#include "menu/Settings.h"
#include "menu/SliderValueLabel.h"
#include "meta/SoundManager.h"
#include "meta/Vel_Diamond.h"
#include "meta/Vel_MenuManager.h"
#include "placement/CharacterPlacement.h"
#include "placement/CharacterSelector.h"
#include "placement/LevelData.h"

namespace app {

void registerAllTypes() {
    engine::registerPhysicsTypes();
    engine::registerNavTypes();
    engine::registerAnimTypes();
    engine::registerAudioTypes();
    engine::registerUiTypes();
    engine::registerRenderTypes();

    engine::registerResourceType<game::LevelData>("LevelData");
    engine::registerType<game::CharacterPlacement>("CharacterPlacement");
    engine::registerType<game::CharacterSelector>("CharacterSelector");
    engine::registerType<game::EnemyArmy>("EnemyArmy");
    engine::registerType<game::Unit>("Unit");
    engine::registerType<game::WalkArea>("WalkArea");
    engine::registerType<game::Archer>("Archer");
    engine::registerType<game::Menu>("Menu");
    engine::registerType<game::Settings>("Settings");
    engine::registerType<game::BackToMenu>("BackToMenu");
    engine::registerType<game::ApplicationManager>("ApplicationManager");
    engine::registerType<game::CameraRotate>("CameraRotate");
    engine::registerType<game::SliderValueLabel>("SliderValueLabel");
    engine::registerType<game::SoundManager>("SoundManager");
    engine::registerType<game::Vel_Diamond>("Vel_Diamond");
    engine::registerType<game::Vel_MenuManager>("Vel_MenuManager");
}

}  // namespace app
