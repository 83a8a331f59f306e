#pragma once
// Plays the mixer through OpenAL: one streaming source with a few short buffers kept queued.
// The device asks at its own pace, so the mixer is run by what the device has used, not by the
// frame's time. The calls are plain OpenAL 1.1, which the browser's OpenAL over Web Audio
// offers too.
#include <memory>
#include <string>

#include "platform/audio/Audio.h"

namespace engine {

// The output on the default device, or null with `problem` saying why (one line for the log:
// the caller tells it once the window is up, so a run that cannot open one stops with one message).
std::unique_ptr<AudioOutput> OpenDeviceOutput(std::string& problem);

}  // namespace engine
