// CharacterPlacement: battle start, progress (the battle indicator) and end, battle speed, and
// the routine that opens the next level.

#include "battle/EnemyArmy.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "meta/SoundManager.h"
#include "meta/Vel_MenuManager.h"
#include "placement/CharacterPlacement.h"

namespace game {

// Share of the player's units among all tagged units: 3 Knights against 1 Enemy give 0.75. With
// neither side present the division is 0/0 and yields NaN, which battleTick has to test for.
float CharacterPlacement::BattleStatus() const {
    const float k = float(engine::Engine::get().countWithTag("Knight"));
    const float e = float(engine::Engine::get().countWithTag("Enemy"));
    return k / (k + e);
}

// A scene without an EnemyArmy counts as complete, so there the Enemy tag count alone decides the
// victory.
bool CharacterPlacement::enemyArmyComplete() const {
    // A battle started while the enemy army is still arriving is not won before its last unit
    // has come (late units are woken as they arrive, see EnemyArmy).
    const EnemyArmy* army = engine::Engine::get().findObjectOfType<EnemyArmy>();
    return !army || army->finishedSpawning();
}

// The Knight count is tested first, so a frame in which both sides reach zero ends as a defeat.
// Once endGame has cleared battleStarted, later ticks take the idle branch below, and the result
// is reported once per battle.
void CharacterPlacement::battleTick() {
    engine::Engine& eng = engine::Engine::get();
    const size_t knights = eng.countWithTag("Knight");
    const float dt = engine::time().frameTime();
    if (battleStarted) {
        if (knights == 0) {
            if (Vel_MenuManager::instance) Vel_MenuManager::instance->Gameover();
            engine::logInfo("Show normal ads");
            endGame();
        } else if (eng.countWithTag("Enemy") == 0 && enemyArmyComplete()) {
            if (Vel_MenuManager::instance) Vel_MenuManager::instance->Victory();
            endGame();
        }
        if (!battleIndicator) return;
        const float a = BattleStatus();
        if (std::isnan(a)) return;  // both armies empty: the fill stays
        const float f = battleIndicator->fillAmount();
        // The fill moves by 0.1 × dt towards the real share, and min or max stops it exactly
        // there: at 0.50 with a target of 0.75 and dt 0.02 the next value is 0.502.
        if (f < a) battleIndicator->setFillAmount(std::min(f + dt * 0.1f, a));
        else if (f > a) battleIndicator->setFillAmount(std::max(f - dt * 0.1f, a));
        return;
    }
    if (!battleIndicator) return;
    // Outside a battle the fill drains while there are no Knights and rises while only Knights
    // exist; with both sides present it stays where it is.
    if (knights == 0) battleIndicator->setFillAmount(battleIndicator->fillAmount() + dt * -0.5f);
    else if (eng.countWithTag("Enemy") == 0) battleIndicator->setFillAmount(battleIndicator->fillAmount() + dt * 0.5f);
}

void CharacterPlacement::startBattle() {
    engine::Engine& eng = engine::Engine::get();
    if (battleBegun_) return;  // one battle per level set-up: a second start would pay a victory again
    // Refused before battleBegun_ is set, so the player can place a unit and try again.
    if (eng.countWithTag("Knight") == 0) {
        if (SoundManager::instance) SoundManager::instance->soundNotEnoughCoin();
        return;
    }
    if (SoundManager::instance) SoundManager::instance->soundTada();
    // placeUnit left these units frozen. An entry whose object is gone tests false and is skipped.
    for (const auto& unit : placedUnits)
        if (unit) enableUnit(*unit);
    Vel_Switch_Camera_When_Battle(true);
    if (EnemyArmy* army = eng.findObjectOfType<EnemyArmy>()) army->startEnemies();
    startRoutine(battleUI());
    battleStarted = true;
    battleBegun_ = true;
    if (border) engine::destroy(*border);
}

void CharacterPlacement::Vel_Switch_Camera_When_Battle(bool _isBattle) {
    if (Mobile_Manager)
        for (const auto& child : Mobile_Manager->children()) child->setActive(_isBattle);
    if (NomalCamera) NomalCamera->setActive(!_isBattle);
}

// Runs beside the battle as a routine. The left panel is switched off only after the wait, because
// doing it at once would cut off its hide animation.
engine::Routine CharacterPlacement::battleUI() {
    if (leftPanelAnimator && !leftPanelAnimator->getBool("hide panel")) leftPanelAnimator->setBool("hide panel", true);
    if (grid) grid->setBool("show", false);
    co_await engine::wait(0.5f);
    if (leftPanelAnimator) leftPanelAnimator->object().setActive(false);
    if (buttonsAnimator) buttonsAnimator->setBool("hide", true);
    if (gamePanel) gamePanel->setBool("show", true);
}

// Clears battleStarted but leaves battleBegun_ set, so startBattle and inputTick stay locked after
// the battle.
void CharacterPlacement::endGame() {
    if (engine::Object* music = engine::Engine::get().find("Sound Themes"))
        if (auto* source = music->get<engine::AudioSource>()) source->setEnabled(false);
    battleStarted = false;
    if (gamePanel) gamePanel->setBool("show", false);
}

// The saved level is an index into the catalogue: with 3 levels, 0 to 2 open their scenes and 3
// leads to the end screen, as does a catalogue that fails to load.
engine::Routine CharacterPlacement::openLevel() {
    if (transition) transition->setTrigger("fade");
    co_await engine::wait(0.5f);
    const int level = engine::prefs().getInt("level", 0);
    auto data = LevelData::load();
    if (data && level >= 0 && level < int(data->levels.size())) engine::loadScene(data->levels[size_t(level)].scene);
    else engine::loadScene("End screen");
}

void CharacterPlacement::menu() { engine::loadScene(0); }

void CharacterPlacement::setSpeed() {
    if (!speedSetting) return;
    static constexpr float scales[] = {0.f, 0.5f, 1.f, 1.5f, 2.f};
    const int value = speedSetting->value();
    if (value >= 0 && value < 5) engine::time().setTimeScale(scales[value]);
    // Volume follows the scale now in force rather than the dropdown value, so an entry outside 0
    // to 4 changes neither speed nor sound.
    engine::AudioListener::setVolume(engine::time().timeScale() == 0.f ? 0.f : 1.f);
}

}  // namespace game
