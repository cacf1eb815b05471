#include "engine/audio/AudioSystem.h"

#include <algorithm>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/NullAudioDevice.h"
#include "engine/audio/SdlAudioDevice.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {

AudioSystem::AudioSystem() : device_(std::make_unique<NullAudioDevice>()) {}
AudioSystem::~AudioSystem() = default;

AudioSystem& AudioSystem::get() { return Engine::get().module<AudioSystem>(); }

bool AudioSystem::useSdlDevice() {
    std::string error;
    auto device = openSdlAudioDevice(error);
    if (!device) {
        logError(error + " (sound stays off)");
        return false;
    }
    get().replaceDevice(std::move(device));
    return true;
}

void AudioSystem::useNullDevice() { get().replaceDevice(std::make_unique<NullAudioDevice>()); }

void AudioSystem::replaceDevice(std::unique_ptr<AudioDevice> device) {
    voices_.clear();
    device_ = std::move(device);
    device_->setMasterGain(listenerVolume_);
}

NullAudioDevice* AudioSystem::nullDevice() { return dynamic_cast<NullAudioDevice*>(device_.get()); }

void AudioSystem::setListenerVolume(float volume) {
    listenerVolume_ = std::clamp(volume, 0.f, 1.f);
    device_->setMasterGain(listenerVolume_);
}

VoiceId AudioSystem::start(AudioSource& source, const std::shared_ptr<AudioClip>& clip, float scale, bool loop,
                           bool oneShot) {
    AudioStart s;
    s.clip = clip;
    s.gain = std::max(source.volume, 0.f) * std::max(scale, 0.f);
    s.loop = loop && !oneShot;
    s.oneShot = oneShot;
    s.sourceName = source.object().name();
    s.gameTime = Engine::get().time().gameTimePrecise();
    const VoiceId id = device_->start(s);
    if (id != 0) voices_.push_back({id, Ref<AudioSource>(source), scale, oneShot, s.gain, s.loop});
    return id;
}

void AudioSystem::stop(VoiceId id) {
    if (id == 0) return;
    device_->stop(id);
    // The device's ids only grow and removals keep the order: the list is sorted by id. The voice
    // is only marked (units stop and start sounds all through a battle, and taking one out of
    // the middle would move every voice after it); the next frame drops it.
    auto it = std::lower_bound(voices_.begin(), voices_.end(), id, [](const Voice& v, VoiceId x) { return v.id < x; });
    if (it != voices_.end() && it->id == id && !it->stopped) {
        it->stopped = true;
        it->source = nullptr;
    }
}

void AudioSystem::stopAll(const AudioSource& source) {
    std::erase_if(voices_, [&](const Voice& v) {
        if (v.stopped) return true;
        if (v.source.get() != &source) return false;
        device_->stop(v.id);
        return true;
    });
}

void AudioSystem::frameInput() {
    device_->advance(Engine::get().time().frameTime());
    // Forget finished and stopped voices; let volume and loop changes of the sources reach the
    // rest. The device answers for all voices in one walk; the sources are scattered over the
    // heap, so their blocks and then they are asked for a few voices ahead.
    ids_.resize(voices_.size());
    for (size_t i = 0; i < voices_.size(); ++i) ids_[i] = voices_[i].id;
    device_->stillPlaying(ids_, stillPlaying_);
    constexpr size_t ahead = 8;
    const size_t n = voices_.size();
    for (size_t i = 0; i < n && i < 2 * ahead; ++i) __builtin_prefetch(voices_[i].source.block());
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i + 2 * ahead < n) __builtin_prefetch(voices_[i + 2 * ahead].source.block());
        if (i + ahead < n)
            if (const RefBlock* b = voices_[i + ahead].source.block()) __builtin_prefetch(b->target);
        Voice& v = voices_[i];
        if (v.stopped || !stillPlaying_[i]) continue;
        AudioSource* s = v.source.get();
        if (!s) {
            device_->stop(v.id);
            continue;
        }
        const float gain = std::max(s->volume, 0.f) * std::max(v.scale, 0.f);
        if (gain != v.gain) device_->setGain(v.id, v.gain = gain);
        if (!v.oneShot && s->loop != v.loop) device_->setLoop(v.id, v.loop = s->loop);
        if (kept != i) voices_[kept] = std::move(v);
        ++kept;
    }
    voices_.resize(kept);
}

void registerAudioTypes() {
    registerType<AudioSource>("AudioSource");
    registerType<AudioListener>("AudioListener");
}

}  // namespace engine
