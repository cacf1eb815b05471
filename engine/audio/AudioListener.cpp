#include "engine/audio/AudioListener.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"

namespace engine {

// The volume belongs to the running engine's audio system, so each engine (each test) starts at 1.
void AudioListener::setVolume(float volume) {
    if (Engine::exists()) AudioSystem::get().setListenerVolume(volume);
}

float AudioListener::volume() {
    if (!Engine::exists()) return 1.f;
    return AudioSystem::get().listenerVolume();
}

}  // namespace engine
