#pragma once
// Audio for the running engine: the output device (the null device unless the app asks for
// SDL), the listener volume, and the voices the sources started. Each frame, before input,
// the device plays on by the frame's game time and volume changes reach playing voices.

#include <memory>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Module.h"
#include "engine/core/Ref.h"

namespace engine {

class AudioSource;
class NullAudioDevice;

class AudioSystem final : public Module {
public:
    const char* name() const override { return "audio"; }
    AudioSystem();
    ~AudioSystem() override;
    static AudioSystem& get();  ///< the running engine's (made on first use)

    /// Switches to the SDL output; false with an error line when none can be opened (the null
    /// device stays). Sounds playing at the switch stop.
    static bool useSdlDevice();
    static void useNullDevice();

    AudioDevice&     device() { return *device_; }
    /// The null device when it is the one in use (tests read its record), else null.
    NullAudioDevice* nullDevice();

    void  setListenerVolume(float volume);
    float listenerVolume() const { return listenerVolume_; }

    void  frameInput() override;

    // ---- for AudioSource ----
    VoiceId start(AudioSource& source, const std::shared_ptr<AudioClip>& clip, float scale, bool loop, bool oneShot);
    void    stop(VoiceId id);
    void    stopAll(const AudioSource& source);
    bool    playing(VoiceId id) const { return id != 0 && device_->playing(id); }

private:
    struct Voice {
        VoiceId id = 0;
        Ref<AudioSource> source;
        float scale = 1.f;
        bool  oneShot = false;
        float gain = 1.f;    ///< as last handed to the device
        bool  loop = false;
        bool  stopped = false;  ///< stopped; dropped at the next frame
    };
    void replaceDevice(std::unique_ptr<AudioDevice> device);

    std::unique_ptr<AudioDevice> device_;
    std::vector<Voice> voices_;  ///< ascending ids
    std::vector<VoiceId> ids_;         ///< scratch of frameInput
    std::vector<uint8_t> stillPlaying_;
    float listenerVolume_ = 1.f;
};

/// Registers AudioSource and AudioListener.
void registerAudioTypes();

}  // namespace engine
