// Bad files and flags met at start-up: refused before anything runs, with one message naming what
// is wrong and exit code 2, and nothing in the data folder lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "platform/core/Program.h"
#include "platform/io/DataLock.h"
#include "support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int code = -1;
  std::string err;
};

// A short headless run keeping only what the program says on stderr.
Result RunProgram(const std::string& args) {
  const auto r = testing_support::RunProgram("--headless --max-seconds 0.5 " + args + " 2>&1 >/dev/null");
  return {r.code, r.output};
}

TEST(BadInputTest, UnusableDataFoldersAndReportFoldersAreRefusedBeforeTheRun) {
  testing_support::TempDir dir;
  const fs::path notAFolder = dir.Write("plain-file", "x");
  struct Case {
    std::string args, message;
  } cases[] = {
      {"--data-dir " + notAFolder.string(), "data folder " + notAFolder.string() + " is not a folder"},
      {"--data-dir " + (notAFolder / "below").string(), "is not a folder and cannot be made one"},
      {"--data-dir " + dir.path().string() + " --report " + (dir.path() / "no/such/r.json").string(),
       "folder " + (dir.path() / "no/such").string() + " does not exist"},
      {"--data-dir " + dir.path().string() + " --record " + (dir.path() / "no/such/rec.json").string(),
       "--record " + (dir.path() / "no/such/rec.json").string() + ": folder " + (dir.path() / "no/such").string() +
           " does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = RunProgram(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;  // one message
  }
  std::ifstream in(notAFolder);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");
}

TEST(BadInputTest, AMissingDataFolderIsCreated) {
  testing_support::TempDir dir;
  const fs::path fresh = dir.path() / "a/b/boatrace";
  EXPECT_EQ(RunProgram("--data-dir " + fresh.string()).code, 0);
  EXPECT_TRUE(fs::is_directory(fresh));
}

// A prefs file holding a number no double can hold used to stop the program at start-up.
TEST(BadInputTest, APrefsFileWithAnOverflowingNumberIsSetAsideAndTheGameRuns) {
  testing_support::TempDir dir;
  dir.Write("prefs.json", "{\"CurrentLevelIndex\": 1e400}");
  const Result r = RunProgram("--data-dir " + dir.path().string());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("prefs.json: is not valid JSON; moved aside as prefs.json.corrupt-"), std::string::npos)
      << r.err;
  int asideCopies = 0;
  for (const auto& e : fs::directory_iterator(dir.path()))
    asideCopies += e.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0;
  EXPECT_EQ(asideCopies, 1);
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Where the game reads its data, a named pipe used to hang it and a giant file to be read whole.
TEST(BadInputTest, DataFilesThatAreNotRegularOrTooLargeAreRefusedNamingThem) {
  testing_support::TempDir data;
  // Each case puts something else in the place of one good file.
  const auto pipe = [](const fs::path& file) {
    fs::remove(file);
    ::mkfifo(file.c_str(), 0644);
  };
  const auto folder = [](const fs::path& file) {
    fs::remove(file);
    fs::create_directories(file);
  };
  const auto grow = [](size_t size) { return [size](const fs::path& file) { fs::resize_file(file, size); }; };
  struct Case {
    const char* file;
    std::function<void(const fs::path&)> make;
    std::string message;
  } cases[] = {
      {"scenes/Tiny.json", pipe, "assets/scenes/Tiny.json: is a named pipe, not a regular file"},
      {"scenes/Tiny.json", folder, "assets/scenes/Tiny.json: is a folder, not a regular file"},
      {"scenes/Tiny.json", grow(16 * 1024 * 1024 + 1), "assets/scenes/Tiny.json: is larger than the 16 MB allowed"},
      {"project.json", pipe, "assets/project.json: is a named pipe, not a regular file"},
      {"taps.json", pipe, "taps.json: is a named pipe, not a regular file"},
      {"taps.json", grow(64 * 1024 * 1024 + 1), "taps.json: is larger than the 64 MB allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    testing_support::TempDir assets;
    assets.Write("project.json", R"({"scenes": ["scenes/Tiny"]})");
    assets.Write("scenes/Tiny.json", R"({"objects": [{"name": "Empty"}]})");
    const fs::path input = assets.Write("taps.json", "[]");
    c.make(assets.path() / c.file);
    const Result r = RunProgram("--data-dir " + data.path().string() + " --assets-dir " + assets.path().string() +
                                " --input " + input.string());
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("boatrace: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// A prefs.json linked to /dev/zero grew the game without bound; a named pipe hung it.
TEST(BadInputTest, APrefsFileThatIsNotARegularFileIsSetAsideAndTheGameRuns) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string message;
  } cases[] = {
      {"a link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
       "prefs.json: is a device, not a regular file; moved aside as prefs.json.corrupt-"},
      {"a named pipe", [](const fs::path& file) { ::mkfifo(file.c_str(), 0644); },
       "prefs.json: is a named pipe, not a regular file; moved aside as prefs.json.corrupt-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    c.make(dir.path() / "prefs.json");
    const Result r = RunProgram("--data-dir " + dir.path().string());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("starting from defaults"), std::string::npos) << r.err;
  }
}

// An event log on a named pipe hung the game; one on a full device lost every event with exit 0.
TEST(BadInputTest, EventLogsThatCannotBeWrittenAreSaidOnceEachAndTheRunExitsOne) {
  testing_support::TempDir dir;
  dir.Write("prefs.json", "{\"CurrentLevelIndex\":5}\n");
  ASSERT_EQ(::mkfifo((dir.path() / "analytics.jsonl").c_str(), 0644), 0);
  fs::create_symlink("/dev/full", dir.path() / "attribution.jsonl");
  const Result r = RunProgram("--data-dir " + dir.path().string());
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(Occurrences(r.err,
                        "analytics.jsonl: is a named pipe, not a regular file; this run's events are not all "
                        "recorded"),
            1u)
      << r.err;
  EXPECT_EQ(Occurrences(r.err, "attribution.jsonl: is a device, not a regular file"), 1u) << r.err;
  std::ifstream prefs(dir.path() / "prefs.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(prefs), {}), "{\"CurrentLevelIndex\":5}\n");
}

// Two games on one folder saved over each other's progress.
TEST(BadInputTest, ASecondGameOnTheSameDataFolderIsRefusedAndAKilledOneDoesNotBlock) {
  testing_support::TempDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {                     // a game that holds the folder until it is killed
    engine::SetProgramName("boatrace");  // the lock is named after the program
    std::string problem;
    const auto lock = engine::DataLock::Take(dir.path(), problem);
    const char byte = lock ? 'y' : 'n';
    if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(byte, 'y');

  const Result second = RunProgram("--data-dir " + dir.path().string());
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(second.code, 2);
  EXPECT_EQ(second.err, "boatrace: data folder " + dir.path().string() + " is in use by another boatrace (pid " +
                            std::to_string(holder) + ")\n");
  EXPECT_FALSE(fs::exists(dir.path() / "prefs.json"));  // refused before anything ran

  // The lock went with the killed holder; its file, still naming it, stops nobody.
  const Result next = RunProgram("--data-dir " + dir.path().string());
  EXPECT_EQ(next.code, 0) << next.err;
}

}  // namespace
