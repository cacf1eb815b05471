/*
 * Passes a component's play, stop and one-shot requests to the audio system, keeping only the id
 * of the voice that play started.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace engine {

void AudioSource::describe(Fields<AudioSource>& f) {
    f.field("clip", &AudioSource::clip).field("volume", &AudioSource::volume);
    f.field("loop", &AudioSource::loop).field("playOnEnable", &AudioSource::playOnEnable);
}

void AudioSource::play() {
    if (!isLive()) return;
    AudioSystem& audio = AudioSystem::get();
    // Stopped by id, so one-shots play on; the id is overwritten next.
    audio.stop(voice_);
    voice_ = clip ? audio.start(*this, clip, 1.f, loop, false) : 0;
}

void AudioSource::stop() {
    // stopAll finds voices by their source, so it needs no id.
    voice_ = 0;
    AudioSystem::get().stopAll(*this);
}

// The id outlives a clip that ran out, so the device has to be asked.
bool AudioSource::isPlaying() const { return voice_ != 0 && AudioSystem::get().playing(voice_); }

void AudioSource::playOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
    if (!oneShot) {
        // Checked before liveness, so the mistake is logged even while the source is off.
        logError("AudioSource on \"" + object().path() + "\": playOneShot was given no clip");
        return;
    }
    if (!isLive()) return;
    AudioSystem::get().start(*this, oneShot, volumeScale, false, true);
}

float AudioSource::time() const { return isPlaying() ? AudioSystem::get().device().position(voice_) : 0.f; }

void AudioSource::onLiveChanged(bool live) {
    if (!live) {
        stop();
        return;
    }
    if (playOnEnable) play();
}

}  // namespace engine
