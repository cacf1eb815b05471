#pragma once
// Plays the game's interface and event sounds: one named operation per event, each a fixed
// entry of the authored clip list, played once through the manager's own audio source so that
// sounds overlap freely.

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"

namespace game {

class SoundManager : public engine::Behaviour {
public:
    static engine::Ref<SoundManager> instance;

    void onCreate() override;
    void onStart() override;

    void sound(const std::shared_ptr<engine::AudioClip>& _clip);
    void soundHitBlue() { play(0); }
    void soundClick() { play(1); }
    void soundDoubeClick() { play(2); }
    void soundVictory() { play(3); }
    void soundLose() { play(4); }
    void soundTada() { play(5); }
    void soundNotEnoughCoin() { play(6); }
    /// Switches the audio source of the first child off (true) or on (false).
    void Onclick_Mute(bool _isMute);

    static void describe(engine::Fields<SoundManager>& f);

private:
    void play(size_t index);

    engine::Ref<engine::AudioSource> AuSource;
    std::vector<std::shared_ptr<engine::AudioClip>> myClips;  ///< at least seven, in the order above
};

}  // namespace game
