// The preference file survives the process being killed at any moment while it saves: a child
// saves a counter in a loop and is killed with SIGKILL at random times; after each kill the file
// must load cleanly (no fallback, nothing moved aside) and hold the last confirmed value or the
// one that was being written, and the backup must hold the save before it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "platform/core/Log.h"
#include "platform/io/Prefs.h"
#include "support/EngineFixture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr const char* kKey = "Chapter";

// The child: open the store, say so, then save an ever larger value, confirming each save on `out`.
[[noreturn]] void SaveForever(const fs::path& dir, int ready, int out) {
  PrefsStore store(dir);
  int value = store.GetInt(kKey, 0);
  const char byte = 'r';
  if (::write(ready, &byte, 1) != 1) ::_exit(3);
  for (;;) {
    ++value;
    store.SetInt(kKey, value);
    store.SetInt("Points", value * 10);  // a second key, so a save is not the only thing in flight
    if (::write(out, &value, sizeof value) != sizeof value) ::_exit(3);
  }
}

struct Round {
  int lastConfirmed = 0;  // the last value the child reported as saved
  bool wroteAny = false;
};

// Runs one child, kills it `delay` after it opened the store, and returns what it had confirmed.
Round KillDuringSaves(const fs::path& dir, int startValue, std::chrono::microseconds delay) {
  int ready[2], confirmed[2];
  if (::pipe(ready) != 0 || ::pipe(confirmed) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(ready[0]);
    ::close(confirmed[0]);
    SaveForever(dir, ready[1], confirmed[1]);
  }
  ::close(ready[1]);
  ::close(confirmed[1]);
  char byte = 0;
  const bool opened = ::read(ready[0], &byte, 1) == 1;
  std::this_thread::sleep_for(delay);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  Round round{startValue, false};
  int value = 0;
  while (::read(confirmed[0], &value, sizeof value) == sizeof value) {
    round.lastConfirmed = value;
    round.wroteAny = true;
  }
  ::close(ready[0]);
  ::close(confirmed[0]);
  if (!opened || !WIFSIGNALED(status)) throw std::runtime_error("the saving child did not run until killed");
  return round;
}

std::optional<int> StoredValue(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  const auto data = nlohmann::json::parse(in, nullptr, false);
  if (!data.is_object() || !data.contains(kKey) || !data[kKey].is_number_integer()) return std::nullopt;
  return data[kKey].get<int>();
}

TEST(PrefsCrashTest, KilledWhileSavingTheFileHoldsTheLastOrThePreviousValue) {
  testing_support::TempDir dir;
  std::vector<Log::Entry> log;
  Log::SetCapture(&log);
  {
    PrefsStore seed(dir.path());
    seed.SetInt(kKey, 0);
    seed.SetInt(kKey, 0);  // and a backup, as any store that has saved twice has
  }

  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delayUs(0, 4000);
  int current = 0, roundsWithSaves = 0, inFlightLanded = 0;
  for (int i = 0; i < 200; ++i) {
    const Round round = KillDuringSaves(dir.path(), current, std::chrono::microseconds(delayUs(random)));
    log.clear();
    const PrefsStore reopened(dir.path());
    const int value = reopened.GetInt(kKey, -1);
    ASSERT_TRUE(value == round.lastConfirmed || value == round.lastConfirmed + 1)
        << "kill " << i << ": stored " << value << ", last confirmed " << round.lastConfirmed;
    ASSERT_TRUE(log.empty()) << "kill " << i << ": " << log.front().text;  // loaded without any fallback
    ASSERT_EQ(StoredValue(dir.path() / "prefs.json"), value) << "kill " << i;
    // The backup is the save before: the previous value, or the same one when the kill came
    // between taking the backup and putting the new file in place.
    const auto backup = StoredValue(dir.path() / "prefs.json.bak");
    ASSERT_TRUE(backup && (*backup == value || *backup == value - 1))
        << "kill " << i << ": stored " << value << ", backup " << (backup ? std::to_string(*backup) : "missing");
    roundsWithSaves += round.wroteAny;
    inFlightLanded += value == round.lastConfirmed + 1;
    current = value;
  }
  Log::SetCapture(nullptr);
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos) << e.path();
  // Figures for the log, so a run shows the kills really landed among the saves.
  std::printf("200 kills: %d after at least one save, %d with the unconfirmed save in place, final value %d\n",
              roundsWithSaves, inFlightLanded, current);
}

}  // namespace
