/*
 * Maps named sound events to positions in a clip list and plays them through one audio source. The
 * source is looked up at start, so a sound asked for earlier is dropped silently.
 */
#include "meta/SoundManager.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"

namespace game {

engine::Ref<SoundManager> SoundManager::instance;

void SoundManager::describe(engine::Fields<SoundManager>& f) {
    f.field("myClips", &SoundManager::myClips);
    f.op("soundHitBlue", &SoundManager::soundHitBlue).op("soundClick", &SoundManager::soundClick);
    f.op("soundDoubeClick", &SoundManager::soundDoubeClick).op("soundVictory", &SoundManager::soundVictory);
    f.op("soundLose", &SoundManager::soundLose).op("soundTada", &SoundManager::soundTada);
    f.op("soundNotEnoughCoin", &SoundManager::soundNotEnoughCoin).op("Onclick_Mute", &SoundManager::Onclick_Mute);
}

void SoundManager::onCreate() { instance = this; }

void SoundManager::onStart() { AuSource = object().get<engine::AudioSource>(); }

void SoundManager::sound(const std::shared_ptr<engine::AudioClip>& _clip) {
    if (AuSource && _clip) AuSource->playOneShot(_clip, 1.f);
}

void SoundManager::play(size_t index) {
    // A short list costs only the sounds it lacks: with five clips, indices 0 to 4 play and 5 and
    // 6 log this error.
    if (index >= myClips.size()) {
        engine::logError("SoundManager: no clip at index " + std::to_string(index) + " (the list needs seven)");
        return;
    }
    sound(myClips[index]);
}

void SoundManager::Onclick_Mute(bool _isMute) {
    if (object().childCount() == 0) return;
    // This is the first child's source, not AuSource, which the event sounds use.
    if (auto* source = object().child(0).get<engine::AudioSource>()) source->setEnabled(!_isMute);
}

}  // namespace game
