// Bad files and flags met at start-up: refused before anything runs, with one message naming what
// is wrong and exit code 2, and nothing in the data folder lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/core/Program.h"
#include "platform/io/DataLock.h"
#include "support/GameFixture.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int code = -1;
  std::string err;
};

// The program keeping only what it says on stderr.
Result RunWith(const std::string& args) {
  const auto r = testing_support::RunProgram(args + " 2>&1 >/dev/null");
  return {r.code, r.output};
}

// A short headless run.
Result RunProgram(const std::string& args) { return RunWith("--headless --max-seconds 0.5 " + args); }

// One message, the whole of stderr, saying it is the program that stopped.
void ExpectOneStoppingMessage(const std::string& err, const std::string& message) {
  EXPECT_EQ(err.rfind("boatrace: ", 0), 0u) << err;
  EXPECT_NE(err.find(message), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(BadInputTest, UnusableDataFoldersAndOutputFoldersAreRefusedBeforeTheRun) {
  testing_support::TempDir dir;
  const fs::path notAFolder = dir.Write("plain-file", "x");
  const std::string data = " --data-dir " + dir.path().string();
  struct Case {
    std::string args, message;
  } cases[] = {
      {"--data-dir " + notAFolder.string(), "data folder " + notAFolder.string() + " is not a folder"},
      {"--data-dir " + (notAFolder / "below").string(),
       "data folder " + (notAFolder / "below").string() + " cannot be created (Not a directory)"},
      {"--report " + (dir.path() / "no/such/r.json").string() + data,
       "--report " + (dir.path() / "no/such/r.json").string() + ": folder " + (dir.path() / "no/such").string() +
           " does not exist"},
      {"--record " + (dir.path() / "no/such/rec.json").string() + data,
       "--record " + (dir.path() / "no/such/rec.json").string() + ": folder " + (dir.path() / "no/such").string() +
           " does not exist"},
      // A screenshot needs a window, but its folder is looked at before one opens.
      {"--screenshot " + (dir.path() / "no/such/s.png").string() + data,
       "--screenshot " + (dir.path() / "no/such/s.png").string() + ": folder " + (dir.path() / "no/such").string() +
           " does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // The screenshot row asks for a window: no headless run for it.
    const Result r = c.args.rfind("--screenshot", 0) == 0 ? RunWith(c.args) : RunProgram(c.args);
    EXPECT_EQ(r.code, 2);
    ExpectOneStoppingMessage(r.err, c.message);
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

// Environment variables set for a scope, then put back.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, old] : saved_) {
      if (old)
        setenv(name.c_str(), old->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A window with no display to show it: what the screenshot rows need. The graphics driver keeps
// memory for the process's lifetime, which a sanitized program's leak check would count.
class OffscreenWindow {
 public:
  OffscreenWindow()
      : env_{{"SDL_VIDEODRIVER", "offscreen"},
             {"LIBGL_ALWAYS_SOFTWARE", "1"},
             // and a sound device that plays nowhere, so no "no audio device" line joins the message
             {"ALSOFT_DRIVERS", "null"},
             {"XDG_CACHE_HOME", cache_.path().c_str()},
             {"ASAN_OPTIONS", "detect_leaks=0"}} {}

 private:
  testing_support::TempDir cache_;
  ScopedEnv env_;
};

// Outputs asked for and not written used to leave exit 0 and nothing, or a short file.
TEST(BadInputTest, AnOutputThatCannotBeWrittenFailsTheRunNamingTheFileAndWhy) {
  testing_support::TempDir dir;
  const OffscreenWindow window;
  const std::string data = " --data-dir " + dir.path().string();
  const std::string shot = (dir.path() / "late.png").string();
  struct Case {
    std::string command, message;
  } cases[] = {
      {"--headless --max-seconds 0.5 --report /dev/full" + data + " 2>&1 >/dev/null",
       "cannot write the report to /dev/full: No space left on device"},
      {"--headless --max-seconds 0.5 --report -" + data + " 2>&1 >/dev/full",
       "cannot write the report to stdout: No space left on device"},
      {"--screenshot /dev/full --at 0.1 --max-seconds 0.3" + data + " 2>&1 >/dev/null",
       "cannot save the screenshot to /dev/full: No space left on device"},
      // Stopped (here by a signal) before the shot was due.
      {"--screenshot " + shot + " --at 1000" + data + " 2>&1 >/dev/null & sleep 1; kill -TERM $!; wait $!",
       "the screenshot " + shot + " was not taken: the run ended at "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto r = testing_support::RunProgram(c.command);
    EXPECT_EQ(r.code, 1);
    ExpectOneStoppingMessage(r.output, c.message);
  }
  EXPECT_FALSE(fs::exists(shot));
}

// The program run on a disk of our own at `at`, mounted with `mountOptions` in a user and mount
// namespace after `setup` (shell commands) has run there; what it says on stderr. Nullopt where
// the system allows no such namespace.
std::optional<Result> RunOnOwnDisk(const fs::path& at, const std::string& mountOptions, const std::string& setup,
                                   const std::string& args) {
  const std::string mount = "mount -t tmpfs -o " + mountOptions + " tmpfs " + at.string();
  if (std::system(("unshare -rm sh -c '" + mount + "' 2>/dev/null").c_str()) != 0) return std::nullopt;
  const std::string inside = mount + " && " + setup + std::string(BOATRACE_BINARY) + " " + args;
  FILE* pipe = popen(("unshare -rm sh -c '" + inside + "' 2>&1 >/dev/null").c_str(), "r");
  if (!pipe) return std::nullopt;
  Result r;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) r.err.append(buf, n);
  const int status = pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(BadInputTest, ANewDataFolderOnAReadOnlyDiskIsSaidToBeUncreatable) {
  testing_support::TempDir dir;
  const fs::path disk = dir.path() / "disk";
  fs::create_directories(disk);
  const auto r = RunOnOwnDisk(disk, "ro", "", "--headless --max-seconds 0.5 --data-dir " + (disk / "new").string());
  if (!r) GTEST_SKIP() << "no user namespaces to mount a disk in";
  EXPECT_EQ(r->code, 2);
  ExpectOneStoppingMessage(r->err,
                           "data folder " + (disk / "new").string() + " cannot be created (Read-only file system)");
}

TEST(BadInputTest, AReportOnAFullDiskFailsTheRunAndLeavesNoShortFile) {
  testing_support::TempDir dir;
  const fs::path disk = dir.path() / "disk";
  fs::create_directories(disk);
  const fs::path report = disk / "report.json";
  const auto r =
      RunOnOwnDisk(disk, "size=64k", "{ cat /dev/zero >" + (disk / "filler").string() + "; true; } 2>/dev/null && ",
                   "--headless --max-seconds 0.5 --data-dir " + dir.path().string() + " --report " + report.string() +
                       "; code=$?; test -e " + report.string() + " && echo left a report >&2; exit $code");
  if (!r) GTEST_SKIP() << "no user namespaces to mount a disk in";
  EXPECT_EQ(r->code, 1);
  ExpectOneStoppingMessage(r->err, "cannot write the report to " + report.string() + ": No space left on device");
}

// Every message the program stops with says it is the program's, and shows a name from a file
// as it is, control bytes and all, written out.
TEST(BadInputTest, StoppingMessagesStartWithTheProgramNameAndShowOddBytesEscaped) {
  testing_support::TempDir dir;
  const fs::path data = dir.path() / "data";
  const fs::path full = dir.path() / "full", tiny = dir.path() / "tiny";
  fs::copy(BOATRACE_TEST_ASSETS, full, fs::copy_options::recursive);
  std::ofstream(full / "AllLevels/Level1.json", std::ios::trunc) << R"({"objects": [)";
  fs::create_directories(tiny / "scenes");
  std::ofstream(tiny / "project.json") << R"({"scenes": ["scenes/Tiny"]})";
  std::ofstream(tiny / "scenes/Tiny.json")
      << R"({"objects": [{"name": "A", "template": "templates/Hu\u0000man\u001b[31m"}]})";
  struct Case {
    std::string args, message;
    int code;
  } cases[] = {
      // A level is loaded once the scene runs: refused mid-run, it used to be told bare.
      {"--headless --max-seconds 2 --assets-dir " + full.string(), "assets/AllLevels/Level1.json: is not valid JSON",
       2},
      {"--headless --max-seconds 2 --assets-dir " + tiny.string(),
       "assets/templates/Hu\\x00man\\x1b[31m: path is outside the assets folder or malformed", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = RunWith(c.args + " --data-dir " + data.string());
    EXPECT_EQ(r.code, c.code);
    ExpectOneStoppingMessage(r.err, c.message);
  }
  // A display that is named but cannot be reached is not an unset one.
  // (A sanitized program's leak check would add its report on what the display library keeps.)
  for (const auto& [display, message] :
       {std::pair{":77", "cannot open the display DISPLAY=:77"},
        std::pair{"", "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset)"}}) {
    const ScopedEnv env{{"DISPLAY", display},
                        {"WAYLAND_DISPLAY", nullptr},
                        {"SDL_VIDEODRIVER", nullptr},
                        {"ASAN_OPTIONS", "detect_leaks=0"}};
    const Result r = RunWith("--max-seconds 2 --data-dir " + data.string());
    EXPECT_EQ(r.code, 1);
    ExpectOneStoppingMessage(r.err, message);
  }
}

// A copy of the shipped game data with one file changed, played by the bot: every fault below is
// found before the first race is decided (the bot's race takes far longer than the checks), the
// run stops with exit 2, and the one message names the file, the pointer and the rule.
TEST(BadInputTest, BrokenGameDataIsRefusedBeforeTheFirstRace) {
  const fs::path shipped = BOATRACE_TEST_ASSETS;
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += R"({"name": "n", "children": [)";
  deep += R"({"name": "leaf"})";
  for (int i = 0; i < 20000; ++i) deep += "]}";
  struct Case {
    std::string file, text, expected;
  } cases[] = {
      {"AllLevels/Level1.json", "{\"name\": ", "assets/AllLevels/Level1.json: is not valid JSON"},
      {"AllLevels/Level3.json", "{\"name\": \"Level\", ", "assets/AllLevels/Level3.json: is not valid JSON"},
      {"AllLevels/Level7.json", "", "assets/AllLevels/Level7.json: does not exist"},
      {"scenes/DragRide.json", "", "assets/scenes/DragRide.json: does not exist"},
      {"scenes/Runner.json", R"({"objects": [{"name": "Cam", "components": [{"type": "CameraFollower"}]}]})",
       "assets/scenes/Runner.json at /objects/0/components/0/cameraTransform: required field \"cameraTransform\" is "
       "missing"},
      {"scenes/Runner.json", R"({"objects": [)" + deep + "]}",
       "assets/scenes/Runner.json at /objects/0/children/0/children/0/children/0/children/0/children/0/children/0/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.expected);
    testing_support::TempDir dir;
    const fs::path assets = dir.path() / "assets";
    fs::copy(shipped, assets, fs::copy_options::recursive);
    if (c.text.empty())
      fs::remove(assets / c.file);
    else
      std::ofstream(assets / c.file) << c.text;
    const auto r = testing_support::RunProgram("--headless --bot --races 1 --seed 1 --assets-dir " + assets.string() +
                                               " --data-dir " + (dir.path() / "data").string() + " 2>&1 >/dev/null");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output.substr(0, 400);
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output.substr(0, 400);
  }
}

TEST(BadInputTest, ProjectGravityOutOfRangeIsRefused) {
  testing_support::TempDir dir;
  dir.Write("assets/project.json", R"({"scenes": ["scenes/A"], "physics": {"gravity": [0, 1e308, 0]}})");
  dir.Write("assets/scenes/A.json", R"({"objects": []})");
  const Result r =
      RunProgram("--assets-dir " + (dir.path() / "assets").string() + " --data-dir " + (dir.path() / "data").string());
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(
      r.err.find("assets/project.json at /physics/gravity/1: \"gravity\" must be from -1000 to 1000, found 1e+308"),
      std::string::npos)
      << r.err;
}

}  // namespace
