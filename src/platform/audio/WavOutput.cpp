/*
 * Collects mixed audio in memory as frames pass and writes it out in one go. Feed appends each
 * frame's share to samples_, and Finish encodes them all.
 */
#include "platform/audio/WavOutput.h"

#include <fstream>

namespace engine {

namespace {
void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}
}  // namespace

std::string EncodeWav(const std::vector<int16_t>& samples, int sampleRate) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: a 44-byte header gives 36 plus the data.
  PutLe(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  PutLe(out, 16, 4);  // the plain PCM header
  PutLe(out, 1, 2);   // PCM
  PutLe(out, 1, 2);   // mono
  PutLe(out, static_cast<uint32_t>(sampleRate), 4);
  PutLe(out, static_cast<uint32_t>(sampleRate * 2), 4);
  PutLe(out, 2, 2);
  PutLe(out, 16, 2);
  out += "data";
  PutLe(out, dataBytes, 4);
  for (const int16_t s : samples) PutLe(out, static_cast<uint16_t>(s), 2);
  return out;
}

void WavOutput::Feed(Mixer& mixer, float dt) {
  // A 1/60 s frame is owed about 367.5 samples, so frames alternate between 367 and 368 instead of
  // drifting.
  due_ += static_cast<double>(dt) * kAudioSampleRate;
  const size_t count = static_cast<size_t>(due_);
  due_ -= static_cast<double>(count);
  const size_t at = samples_.size();
  samples_.resize(at + count);
  mixer.Mix(samples_.data() + at, count);
}

std::string WavOutput::Finish() {
  std::ofstream out(file_, std::ios::binary | std::ios::trunc);
  const std::string bytes = EncodeWav(samples_);
  // Flushing here brings out a failed write while it can still be returned.
  if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush())
    return "cannot be written";
  return "";
}

}  // namespace engine
