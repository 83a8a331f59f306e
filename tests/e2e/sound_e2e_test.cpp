// Sound in a real window: the program plays through OpenAL's default device, here OpenAL Soft's
// wave-file backend (chosen by a config file of the test's own), so what reached the device can
// be read back. With both switches off the device gets silence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "support/GameFixture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The loudest 16-bit sample after the "data" chunk's header, or -1 when there is none.
int PeakOfWav(const std::string& bytes) {
  const size_t data = bytes.find("data");
  if (data == std::string::npos) return -1;
  int peak = 0;
  for (size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
    int16_t s = 0;
    std::memcpy(&s, bytes.data() + i, 2);
    peak = std::max(peak, std::abs(static_cast<int>(s)));
  }
  return peak;
}

struct WindowRun {
  int code = -1;
  std::string output;
  std::string device;  // what the device was given
};

WindowRun RunWindowWithWaveDevice(const std::string& prefs) {
  const testing_support::TempDir dir;
  const fs::path wav = dir.path() / "device.wav";
  const fs::path conf = dir.Write("alsoft.conf",
                                  "[general]\ndrivers=wave\nchannels=mono\nsample-type=int16\n"
                                  "frequency=22050\ndither=false\n[wave]\nfile=" +
                                      wav.string() + "\n");
  if (!prefs.empty()) dir.Write("data/prefs.json", prefs);
  ::setenv("ALSOFT_CONF", conf.c_str(), 1);  // the program inherits it
  // The sound library loads its device back end at run time and keeps a few blocks for the
  // process's life; the sanitizer build's leak check sees them with no module to name, so no
  // suppression can match. The program's own leaks are the headless tests' to find.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string savedAsan = asan ? asan : "";
  ::setenv("ASAN_OPTIONS", (savedAsan.empty() ? "" : savedAsan + ":").append("detect_leaks=0").c_str(), 1);
  const auto r = testing_support::RunProgram("--bot --max-seconds 6 --size 270x480 --data-dir " +
                                             (dir.path() / "data").string() + " 2>&1");
  if (asan)
    ::setenv("ASAN_OPTIONS", savedAsan.c_str(), 1);
  else
    ::unsetenv("ASAN_OPTIONS");
  ::unsetenv("ALSOFT_CONF");
  return {r.code, r.output, ReadBytes(wav)};
}

TEST(SoundInAWindow, TheDeviceHearsTheRaceAndNothingWithTheSwitchesOff) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display to open a window on (run under xvfb-run)";
  const WindowRun on = RunWindowWithWaveDevice("");
  ASSERT_EQ(on.code, 0) << on.output;
  EXPECT_EQ(on.output.find("no audio device"), std::string::npos) << on.output;
  EXPECT_GT(PeakOfWav(on.device), 1000) << "music and the count-down reached the device";

  const WindowRun off = RunWindowWithWaveDevice(R"({"isSoundOn": 0, "isMusicOn": 0})");
  ASSERT_EQ(off.code, 0) << off.output;
  EXPECT_EQ(PeakOfWav(off.device), 0) << "switched off, the device got only silence";
}

}  // namespace
