#include "platform/audio/OpenAlOutput.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "platform/core/Log.h"

namespace engine {

namespace {

// About 23 ms a buffer, four queued: short enough that a splash lands with its picture, long
// enough to ride out a slow frame.
constexpr size_t kBufferSamples = 512;
constexpr int kBuffers = 4;

// The sound libraries under OpenAL print their own search for a device to stderr (a dozen lines
// on a machine with no sound card). Held quiet while the device opens, so "no device" is the one
// line a player or a CI log sees.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

class OpenAlOutput : public AudioOutput {
 public:
  OpenAlOutput(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {
    alGenSources(1, &source_);
    alGenBuffers(kBuffers, buffers_.data());
  }
  ~OpenAlOutput() override {
    alSourceStop(source_);
    alDeleteSources(1, &source_);
    alDeleteBuffers(kBuffers, buffers_.data());
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
  }
  bool ready() const { return alGetError() == AL_NO_ERROR; }

  void Feed(Mixer& mixer, float /*dt*/) override {
    if (!primed_) {
      for (ALuint buffer : buffers_) Fill(mixer, buffer);
      alSourceQueueBuffers(source_, kBuffers, buffers_.data());
      primed_ = true;
    }
    ALint done = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &done);
    while (done-- > 0) {
      ALuint buffer = 0;
      alSourceUnqueueBuffers(source_, 1, &buffer);
      Fill(mixer, buffer);
      alSourceQueueBuffers(source_, 1, &buffer);
    }
    // A source that ran dry (a long stall) stops; start it again rather than fall silent.
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (mixer.paused() && state == AL_PLAYING) alSourcePause(source_);
    if (!mixer.paused() && state != AL_PLAYING) alSourcePlay(source_);
  }

 private:
  void Fill(Mixer& mixer, ALuint buffer) {
    mixer.Mix(chunk_.data(), chunk_.size());
    alBufferData(buffer, AL_FORMAT_MONO16, chunk_.data(), static_cast<ALsizei>(chunk_.size() * sizeof(int16_t)),
                 kAudioSampleRate);
  }

  ALCdevice* device_;
  ALCcontext* context_;
  ALuint source_ = 0;
  std::array<ALuint, kBuffers> buffers_{};
  std::array<int16_t, kBufferSamples> chunk_{};
  bool primed_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenDeviceOutput(std::string& problem) {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  {
    const QuietStderr quiet;
    device = alcOpenDevice(nullptr);
    if (device) context = alcCreateContext(device, nullptr);
  }
  if (!device) {
    problem = "no audio device: the game runs silent";
    return nullptr;
  }
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    problem = "the audio device cannot be used: the game runs silent";
    return nullptr;
  }
  auto output = std::make_unique<OpenAlOutput>(device, context);
  if (!output->ready()) {
    problem = "the audio device gives no playback source: the game runs silent";
    return nullptr;
  }
  return output;
}

}  // namespace engine
