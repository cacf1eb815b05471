#pragma once
// The real output: an SDL audio device at 48 kHz float stereo, fed by our mixer from SDL's
// audio callback. SDL stays inside SdlAudioDevice.cpp.

#include <memory>
#include <string>

#include "engine/audio/AudioDevice.h"

namespace engine {

/// Opens the default output; null with `error` when SDL has no audio device to give.
std::unique_ptr<AudioDevice> openSdlAudioDevice(std::string& error);

}  // namespace engine
