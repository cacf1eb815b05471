/*
 * Plays a mixer through SDL. open starts the audio subsystem and a device, whose callback then
 * pulls mixed stereo floats on SDL's audio thread, while the main thread changes voices through
 * the overrides. Both sides share the mixer, so each override that touches it first takes the
 * device lock.
 */
#include "engine/audio/SdlAudioDevice.h"

#include <SDL.h>

namespace engine {
namespace {

// The mixer is shared with SDL's audio thread; every main-thread call holds the device lock.
class SdlAudioDevice final : public AudioDevice {
public:
    // May fail halfway; the destructor then undoes just the steps that succeeded.
    bool open(std::string& error) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = std::string("audio: SDL cannot start its audio system: ") + SDL_GetError();
            return false;
        }
        initialised_ = true;
        SDL_AudioSpec want{};
        want.freq = 48000;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        // 1024 frames at 48000 Hz is about 21 ms of sound per callback.
        want.samples = 1024;
        want.callback = &SdlAudioDevice::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware takes.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            error = std::string("audio: no audio device could be opened: ") + SDL_GetError();
            return false;
        }
        // Set before unpausing, because the callback reads it. SDL opens devices paused, so no
        // mixing happens earlier.
        rate_ = have.freq;
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    ~SdlAudioDevice() override {
        // Closing ends the callbacks before the mixer member is destroyed.
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    const char* name() const override { return "sdl"; }
    VoiceId start(const AudioStart& s) override {
        Lock lock(device_);
        return mixer_.start(s.clip, s.gain, s.loop);
    }
    void stop(VoiceId id) override { Lock lock(device_); mixer_.stop(id); }
    bool playing(VoiceId id) const override { Lock lock(device_); return mixer_.playing(id); }
    void stillPlaying(std::span<const VoiceId> ids, std::vector<uint8_t>& out) const override {
        Lock lock(device_);
        mixer_.playing(ids, out);
    }
    void setGain(VoiceId id, float gain) override { Lock lock(device_); mixer_.setGain(id, gain); }
    void setLoop(VoiceId id, bool loop) override { Lock lock(device_); mixer_.setLoop(id, loop); }
    float position(VoiceId id) const override { Lock lock(device_); return mixer_.position(id); }
    void setMasterGain(float gain) override { Lock lock(device_); mixer_.setMasterGain(gain); }
    void advance(float) override {}  // the audio thread plays in real time

private:
    // Holds off the callback for the length of a scope. SDL takes this same lock around the
    // callback, which is why callback itself does no locking.
    struct Lock {
        explicit Lock(SDL_AudioDeviceID d) : device(d) { SDL_LockAudioDevice(device); }
        ~Lock() { SDL_UnlockAudioDevice(device); }
        SDL_AudioDeviceID device;
    };

    static void callback(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<SdlAudioDevice*>(user);
        // A stereo float frame is 8 bytes, so 8192 bytes ask for 1024 frames.
        self->mixer_.mix(reinterpret_cast<float*>(stream), size_t(bytes) / (2 * sizeof(float)), self->rate_);
    }

    Mixer mixer_;
    SDL_AudioDeviceID device_ = 0;
    int  rate_ = 48000;
    bool initialised_ = false;
};

}  // namespace

std::unique_ptr<AudioDevice> openSdlAudioDevice(std::string& error) {
    auto device = std::make_unique<SdlAudioDevice>();
    // Returning here destroys the half-opened device, which releases whatever open had acquired.
    if (!device->open(error)) return nullptr;
    return device;
}

}  // namespace engine
