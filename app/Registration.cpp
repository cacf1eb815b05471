#include "app/Registration.h"

#include "battle/Archer.h"
#include "battle/EnemyArmy.h"
#include "battle/Unit.h"
#include "battle/WalkArea.h"
#include "camera/CamController.h"
#include "camera/CamJoystick.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Assets.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/Physics.h"
#include "engine/render/RenderTypes.h"
#include "engine/ui/UiTypes.h"
#include "menu/LevelLauncher.h"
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
    engine::registerType<game::LevelLauncher>("LevelLauncher");
    engine::registerType<game::SoundManager>("SoundManager");
    engine::registerType<game::Vel_Diamond>("Vel_Diamond");
    engine::registerType<game::Vel_MenuManager>("Vel_MenuManager");
    engine::registerType<game::CamController>("CamController");
    engine::registerType<game::CamJoystick>("CamJoystick");
}

}  // namespace app
