// The event logs: each event one whole line, whatever the file held before and however a write
// fails, and a log that cannot be written said once per run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/core/Log.h"
#include "platform/io/DataChanged.h"
#include "platform/services/EventLog.h"
#include "support/EngineFixture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class EventLogTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  std::vector<Log::Entry> log;
  void SetUp() override { Log::SetCapture(&log); }
  void TearDown() override { Log::SetCapture(nullptr); }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(EventLogTest, ALogEndingInACutLineHasItEndedBeforeTheNextEvent) {
  struct Case {
    std::string before, after;
  } cases[] = {
      {"", "{\"n\":1}\n"},
      {"{\"a\":0}\n", "{\"a\":0}\n{\"n\":1}\n"},
      // What a kill or a full disk left in the middle of a write.
      {"{\"a\":0}\n{\"status\":\"Start", "{\"a\":0}\n{\"status\":\"Start\n{\"n\":1}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    const fs::path file = dir.Write("analytics.jsonl", c.before);
    {
      EventLog events(file);
      events.Append("{\"n\":1}");
      EXPECT_FALSE(events.failed());
    }
    EXPECT_EQ(Read(file), c.after);
  }
  EXPECT_TRUE(log.empty());
}

TEST_F(EventLogTest, ALogThatCannotBeWrittenIsSaidOnceAndNeverWaitedOn) {
  const fs::path plain = dir.Write("plain", "x");
  fs::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0644), 0);
  fs::create_symlink("/dev/full", dir.path() / "full");
  struct Case {
    fs::path file;
    std::string problem;
  } cases[] = {
      {dir.path() / "folder", "is a folder, not a regular file"},
      {dir.path() / "pipe", "is a named pipe, not a regular file"},
      {dir.path() / "full", "is a device, not a regular file"},
      {plain / "analytics.jsonl", "cannot be opened (Not a directory)"},
  };
  for (const auto& c : cases) {
    if (c.file.filename() == "pipe" && !testing_support::NamedPipesWork()) continue;
    SCOPED_TRACE(c.file);
    log.clear();
    EventLog events(c.file);
    for (int i = 0; i < 3; ++i) events.Append("{\"n\":" + std::to_string(i) + "}");
    EXPECT_TRUE(events.failed());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, c.file.string() + ": " + c.problem + "; this run's events are not all recorded");
  }
  EXPECT_EQ(Read(plain), "x");
}

// A file size limit stands in for a full disk: the system takes part of a line, then refuses.
TEST_F(EventLogTest, ALineTheDiskTakesOnlyPartOfIsTakenBackAndSaidOnce) {
  const fs::path file = dir.Write("analytics.jsonl", "{\"a\":0}\n");
  EventLog events(file);
  events.Append("{\"b\":1}");
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = fs::file_size(file) + 5;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  events.Append("{\"name\":\"5Stage_Start\",\"status\":\"Start\"}");
  events.Append("{\"name\":\"5Stage_Complete\",\"status\":\"Complete\"}");
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(Read(file), "{\"a\":0}\n{\"b\":1}\n");
  EXPECT_TRUE(events.failed());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].text.find("analytics.jsonl: cannot be written (File too large)"), std::string::npos) << log[0].text;
  // Room again: the next event lands whole, and nothing more is said.
  events.Append("{\"c\":2}");
  EXPECT_EQ(Read(file), "{\"a\":0}\n{\"b\":1}\n{\"c\":2}\n");
  EXPECT_EQ(log.size(), 1u);
}

}  // namespace

// Each event that reached the file is told (the browser writes its copy of the folder back then),
// with the line already in it; one that could not be written is not.
TEST_F(EventLogTest, EachWrittenEventIsToldWithItsLineInTheFile) {
  const fs::path file = dir.path() / "analytics.jsonl";
  std::vector<std::string> seen;
  SetDataChangedHandler([&] { seen.push_back(Read(file)); });
  {
    EventLog events(file);
    events.Append("{\"n\":1}");
    events.Append("{\"n\":2}");
    EventLog broken(dir.path() / "analytics.jsonl" / "inside");
    broken.Append("{\"n\":3}");
  }
  SetDataChangedHandler(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"{\"n\":1}\n", "{\"n\":1}\n{\"n\":2}\n"}));
}
