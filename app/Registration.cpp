/*
 * Gives the engine a string name for each of the listed C++ types. registerAllTypes runs straight
 * down a fixed list: the engine's own groups first, each through one function, then the game's
 * types one by one. It has no conditions, keeps no state of its own and reports nothing back. A
 * new game type needs its header included above and a line of its own in the list.
 */
#include "app/Registration.h"

#include "battle/Archer.h"
#include "battle/Arrow.h"
#include "battle/DeleteParticles.h"
#include "battle/EnemyArmy.h"
#include "battle/Unit.h"
#include "battle/WalkArea.h"
#include "camera/CamController.h"
#include "camera/CamJoystick.h"
#include "camera/CameraRotate.h"
#include "castle/DefenceResult.h"
#include "castle/Enemy.h"
#include "castle/EnemyBullet.h"
#include "castle/EnemyHp.h"
#include "castle/Tower.h"
#include "castle/TowerBullet.h"
#include "castle/TowerHP.h"
#include "castle/TowerTrigger.h"
#include "castle/WaveSpawn.h"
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
#include "menu/SceneLauncher.h"
#include "menu/Settings.h"
#include "menu/SliderValueLabel.h"
#include "meta/AdsManager.h"
#include "meta/Rate_Control.h"
#include "meta/SoundManager.h"
#include "meta/Vel_Diamond.h"
#include "meta/Vel_MenuManager.h"
#include "placement/CharacterPlacement.h"
#include "placement/CharacterSelector.h"
#include "placement/LevelData.h"
#include "sandbox/Sandbox.h"

namespace app {

void registerAllTypes() {
    // Each of these calls stands for a whole engine subsystem, while below a game type takes one
    // line each.
    engine::registerPhysicsTypes();
    engine::registerNavTypes();
    engine::registerAnimTypes();
    engine::registerAudioTypes();
    engine::registerUiTypes();
    engine::registerRenderTypes();

    // LevelData goes through registerResourceType, unlike the types after it: it is data read with
    // LevelData::load, not a component.
    engine::registerResourceType<game::LevelData>("LevelData");
    // From here on each string repeats the class name exactly, underscores included and without
    // the namespace. The compiler does not compare the two, so renaming a class leaves its string
    // behind.
    engine::registerType<game::CharacterPlacement>("CharacterPlacement");
    engine::registerType<game::CharacterSelector>("CharacterSelector");
    engine::registerType<game::EnemyArmy>("EnemyArmy");
    engine::registerType<game::Unit>("Unit");
    engine::registerType<game::WalkArea>("WalkArea");
    engine::registerType<game::Archer>("Archer");
    engine::registerType<game::Arrow>("Arrow");
    engine::registerType<game::DeleteParticles>("DeleteParticles");
    engine::registerType<game::Menu>("Menu");
    engine::registerType<game::Settings>("Settings");
    engine::registerType<game::BackToMenu>("BackToMenu");
    engine::registerType<game::ApplicationManager>("ApplicationManager");
    engine::registerType<game::SceneLauncher>("SceneLauncher");
    engine::registerType<game::CameraRotate>("CameraRotate");
    engine::registerType<game::SliderValueLabel>("SliderValueLabel");
    engine::registerType<game::SoundManager>("SoundManager");
    engine::registerType<game::Vel_Diamond>("Vel_Diamond");
    engine::registerType<game::Vel_MenuManager>("Vel_MenuManager");
    engine::registerType<game::CamController>("CamController");
    engine::registerType<game::CamJoystick>("CamJoystick");
    engine::registerType<game::AdsManager>("AdsManager");
    engine::registerType<game::Rate_Control>("Rate_Control");
    engine::registerType<game::Tower>("Tower");
    engine::registerType<game::TowerTrigger>("TowerTrigger");
    engine::registerType<game::TowerBullet>("TowerBullet");
    // Capitals differ between related names: TowerHP here, EnemyHp below. Each follows its class,
    // so the spelling cannot be carried over from one to the other.
    engine::registerType<game::TowerHP>("TowerHP");
    engine::registerType<game::WaveSpawn>("WaveSpawn");
    engine::registerType<game::Enemy>("Enemy");
    engine::registerType<game::EnemyHp>("EnemyHp");
    engine::registerType<game::EnemyBullet>("EnemyBullet");
    engine::registerType<game::DefenceResult>("DefenceResult");
    engine::registerType<game::Sandbox>("Sandbox");
}

}  // namespace app
