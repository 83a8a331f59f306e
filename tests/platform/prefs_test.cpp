// The preference store: defaults, atomic saves, and recovery from damaged or half-written files.
#include "platform/io/Prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <regex>

#include "platform/io/DataChanged.h"
#include "support/EngineFixture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class PrefsTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  std::vector<Log::Entry> log;
  void SetUp() override { Log::SetCapture(&log); }
  void TearDown() override { Log::SetCapture(nullptr); }
  fs::path File() const { return dir.path() / "prefs.json"; }
  std::string Read(const fs::path& p) const {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int CorruptCopies(const std::string& of = "prefs.json") const { return Count(of + ".corrupt-"); }
  int Count(const std::string& namePart) const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().find(namePart) != std::string::npos) ++n;
    return n;
  }
  fs::path OnlyCopy(const std::string& prefix) const {
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind(prefix, 0) == 0) return e.path();
    return {};
  }
};

TEST_F(PrefsTest, MissingFileMeansDefaultsAndWritesLandAtOnce) {
  PrefsStore store(dir.path());
  EXPECT_EQ(store.GetInt("Chapter", 1), 1);
  store.SetInt("Chapter", 4);
  store.SetInt("Points", 1500);
  EXPECT_EQ(Read(File()), "{\"Chapter\":4,\"Points\":1500}\n");
  PrefsStore again(dir.path());
  EXPECT_EQ(again.GetInt("Chapter", 1), 4);
  EXPECT_EQ(again.GetInt("Points"), 1500);
}

TEST_F(PrefsTest, DamagedFilesAreMovedAsideReportedOnceAndDefaultsUsed) {
  for (const char* damaged : {"{\"Chapter\": 3", "", "[1, 2]", "{\"Chapter\": \"three\"}", "{\"Chapter\": 2.5}",
                              "{\"Points\": 99999999999}"}) {
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    dir.Write("prefs.json", damaged);
    log.clear();
    PrefsStore store(dir.path());
    EXPECT_EQ(store.GetInt("Chapter", 1), 1) << damaged;
    EXPECT_EQ(CorruptCopies(), 1) << damaged;
    ASSERT_EQ(log.size(), 1u) << damaged;
    EXPECT_NE(log[0].text.find("prefs.json"), std::string::npos);
    store.SetInt("Chapter", 2);  // the game goes on and saves a good file
    EXPECT_EQ(PrefsStore(dir.path()).GetInt("Chapter"), 2);
  }
}

TEST_F(PrefsTest, ACrashBetweenTheTempWriteAndTheRenameKeepsTheLastGoodValue) {
  {
    PrefsStore store(dir.path());
    store.SetInt("Chapter", 5);
  }
  // What a kill mid-save leaves behind: a half-written temp file beside the good one.
  dir.Write("prefs.json.tmp", "{\"Chapter\": 6");
  EXPECT_EQ(PrefsStore(dir.path()).GetInt("Chapter"), 5);
}

// ---- What a save asks of the system ----------------------------------------------------------

// One system call of a trace: its name, its arguments as strace prints them, its result.
struct Call {
  std::string name, args;
  long result = -1;
};

// The calls of one save in a process of its own, traced by strace with each descriptor's path.
std::vector<Call> TraceOneSave(const fs::path& dataDir, int value, const fs::path& traceFile) {
  // A sanitizer build's leak check stops the process with ptrace at exit, which strace already holds.
  const std::string cmd = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -y -o '" +
                          traceFile.string() + "' '" SAVE_ONE_PREF "' '" + dataDir.string() + "' Chapter " +
                          std::to_string(value);
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(traceFile);
  const std::regex line(R"(^([a-z0-9_]+)\((.*)\)\s+=\s+(-?\d+))");
  std::vector<Call> calls;
  std::smatch m;
  for (std::string text; std::getline(in, text);)
    if (std::regex_search(text, m, line)) calls.push_back({m[1], m[2], std::stol(m[3])});
  return calls;
}

// The path strace shows for a call's first argument when that is a descriptor ("3</a/b>").
std::string DescriptorPath(const Call& c) {
  static const std::regex fd(R"(^\d+<([^>]*)>)");
  std::smatch m;
  return std::regex_search(c.args, m, fd) ? std::string(m[1]) : std::string();
}

std::vector<std::string> QuotedArguments(const Call& c) {
  static const std::regex quoted(R"re("((?:[^"\\]|\\.)*)")re");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(c.args.begin(), c.args.end(), quoted); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// A power cut must find the old file or the whole new one: the new text is written to a file of
// its own and synced before it is renamed over prefs.json, and the folder is synced after the
// rename so the new name itself is on the disk. Checked on the calls themselves, whatever the
// temp file is called.
TEST_F(PrefsTest, ASaveSyncsTheTempFileBeforeItsRenameAndTheFolderAfter) {
  ASSERT_EQ(std::system("command -v strace >/dev/null 2>&1"), 0) << "strace is needed (scripts/setup installs it)";
  const fs::path data = dir.path() / "data";
  fs::create_directories(data);
  const fs::path real = fs::canonical(data);
  for (const int value : {3, 4}) {  // the first save, then one over an existing file
    SCOPED_TRACE(value == 3 ? "first save" : "save over an existing file");
    const auto calls = TraceOneSave(data, value, dir.path() / ("trace" + std::to_string(value)));
    ASSERT_FALSE(calls.empty()) << "strace could not trace the save";
    EXPECT_EQ(Read(data / "prefs.json"), "{\"Chapter\":" + std::to_string(value) + "}\n");

    std::vector<size_t> renames;
    for (size_t i = 0; i < calls.size(); ++i) {
      const auto names = QuotedArguments(calls[i]);
      if (IsOneOf(calls[i].name, {"rename", "renameat", "renameat2"}) && calls[i].result == 0 && names.size() >= 2 &&
          fs::path(names.back()).filename() == "prefs.json")
        renames.push_back(i);
    }
    ASSERT_EQ(renames.size(), 1u) << "one rename puts the new file in place";
    const size_t rename = renames[0];
    const std::string temp = (real / fs::path(QuotedArguments(calls[rename]).front()).filename()).string();
    ASSERT_NE(temp, (real / "prefs.json").string());

    size_t lastWrite = SIZE_MAX, tempSync = SIZE_MAX, folderSync = SIZE_MAX;
    for (size_t i = 0; i < calls.size(); ++i) {
      const Call& c = calls[i];
      const std::string path = DescriptorPath(c);
      if (IsOneOf(c.name, {"write", "pwrite64", "writev", "pwritev", "pwritev2"})) {
        EXPECT_NE(path, (real / "prefs.json").string()) << "prefs.json itself is never written in place";
        if (path == temp) lastWrite = i;
      }
      const bool sync = IsOneOf(c.name, {"fsync", "fdatasync"}) && c.result == 0;
      if (sync && path == temp && lastWrite != SIZE_MAX && i > lastWrite && tempSync == SIZE_MAX) tempSync = i;
      if (sync && path == real.string() && i > rename && folderSync == SIZE_MAX) folderSync = i;
    }
    ASSERT_NE(lastWrite, SIZE_MAX) << "the new text goes to " << temp;
    EXPECT_LT(tempSync, rename) << "the temp file is synced after its last write and before its rename";
    EXPECT_NE(folderSync, SIZE_MAX) << "the folder is synced after the rename";
  }
}

TEST_F(PrefsTest, ADamagedFileFallsBackToThePreviousSave) {
  {
    PrefsStore store(dir.path());
    store.SetInt("Chapter", 3);
    store.SetInt("Chapter", 4);  // .bak now holds 3
  }
  dir.Write("prefs.json", "garbage");
  PrefsStore store(dir.path());
  EXPECT_EQ(store.GetInt("Chapter", 1), 3);
}

// A link to a device, a named pipe or a giant file used to hang the game or fill its memory.
TEST_F(PrefsTest, FilesThatAreNotRegularOrTooLargeAreMovedAsideUnread) {
  const auto file = [&] { return File(); };
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* problem;
  } cases[] = {
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file()); }, "is a device, not a regular file"},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0644), 0); }, "is a named pipe, not a regular file"},
      {"a folder", [&] { fs::create_directories(file() / "inside"); }, "is a folder, not a regular file"},
      {"over 64 KB", [&] { dir.Write("prefs.json", "{\"Chapter\": 4}" + std::string(64 * 1024, ' ')); },
       "is larger than the 64 KB allowed"},
  };
  for (const auto& c : cases) {
    if (std::string(c.what) == "a named pipe" && !testing_support::NamedPipesWork()) continue;
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    c.make();
    log.clear();
    PrefsStore store(dir.path());
    EXPECT_EQ(store.GetInt("Chapter", 1), 1);
    EXPECT_EQ(CorruptCopies(), 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].text.find("prefs.json: " + std::string(c.problem) + "; moved aside as prefs.json.corrupt-"),
              std::string::npos)
        << log[0].text;
    store.SetInt("Chapter", 2);
    EXPECT_EQ(PrefsStore(dir.path()).GetInt("Chapter"), 2);
  }
}

TEST_F(PrefsTest, DamagedCopiesFromTheSameSecondAreAllKept) {
  // Copies already set aside this second and the next: the new one takes neither name.
  const long long now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const fs::path first = dir.Write("prefs.json.corrupt-" + std::to_string(now), "first");
  const fs::path second = dir.Write("prefs.json.corrupt-" + std::to_string(now + 1), "second");
  dir.Write("prefs.json", "third");
  PrefsStore store(dir.path());
  EXPECT_EQ(Read(first), "first");
  EXPECT_EQ(Read(second), "second");
  EXPECT_EQ(CorruptCopies(), 3);
  ASSERT_EQ(log.size(), 1u);
  const std::string text = log[0].text;
  const size_t at = text.find("moved aside as ");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string name = text.substr(at + 15, text.find(',', at) - at - 15);
  EXPECT_EQ(Read(dir.path() / name), "third") << text;
}

TEST_F(PrefsTest, ADamagedBackupIsKeptAsideAndTheMessageSaysPlayStartsFromDefaults) {
  struct Case {
    const char* what;
    bool withMain;  // a damaged prefs.json beside it
    std::function<void()> make;
    std::string message;
  } cases[] = {
      {"both not JSON", true, [&] { dir.Write("prefs.json.bak", "garbage"); },
       "prefs.json.bak is damaged too (is not valid JSON), moved aside as prefs.json.bak.corrupt-"},
      {"a folder behind a damaged file", true, [&] { fs::create_directories(dir.path() / "prefs.json.bak/inside"); },
       "prefs.json.bak is damaged too (is a folder, not a regular file), moved aside as prefs.json.bak.corrupt-"},
      {"only the backup, not JSON", false, [&] { dir.Write("prefs.json.bak", "garbage"); },
       (dir.path() / "prefs.json.bak").string() + ": is not valid JSON; moved aside as prefs.json.bak.corrupt-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    if (c.withMain) dir.Write("prefs.json", "{\"Chapter\": 3");
    c.make();
    log.clear();
    PrefsStore store(dir.path());
    EXPECT_EQ(store.GetInt("Chapter", 1), 1);
    ASSERT_EQ(log.size(), 1u);
    const std::string& text = log[0].text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_NE(text.find("starting from defaults"), std::string::npos) << text;
    EXPECT_EQ(text.find("using the previous saved copy"), std::string::npos) << text;
    EXPECT_EQ(text.find("could not"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(dir.path() / "prefs.json.bak"));
    EXPECT_EQ(CorruptCopies(), c.withMain ? 1 : 0);
    EXPECT_EQ(CorruptCopies("prefs.json.bak"), 1);
  }
  EXPECT_EQ(Read(OnlyCopy("prefs.json.bak.corrupt-")), "garbage");
}

// A backup that could not be replaced used to stop every backup without a word.
TEST_F(PrefsTest, ABackupThatCannotBeReplacedIsSaidOnceAndProgressIsStillSaved) {
  PrefsStore(dir.path()).SetInt("Chapter", 2);
  dir.Write("prefs.json.bak/someone's", "kept");
  PrefsStore store(dir.path());
  for (int chapter = 3; chapter <= 5; ++chapter) store.SetInt("Chapter", chapter);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].text.find("prefs.json.bak: cannot be replaced (Is a directory); progress is saved, but without a "
                             "backup copy"),
            std::string::npos)
      << log[0].text;
  EXPECT_EQ(PrefsStore(dir.path()).GetInt("Chapter"), 5);
  EXPECT_EQ(Read(dir.path() / "prefs.json.bak/someone's"), "kept");
}

// Links planted under the names temp files once had used to make a save write outside the folder.
TEST_F(PrefsTest, SavesNeverWriteThroughALinkAndLeaveNoTempFileBehind) {
  const testing_support::TempDir elsewhere;
  const fs::path outside = elsewhere.Write("victim", "untouched");
  for (const char* name : {"prefs.json.tmp", "prefs.json.bak.tmp"}) fs::create_symlink(outside, dir.path() / name);
  {
    PrefsStore store(dir.path());
    store.SetInt("Chapter", 4);
    store.SetInt("Chapter", 5);
    // A save that fails (here its rename, onto a folder someone put in the way) takes its temp file with it.
    fs::remove(File());
    fs::create_directories(File() / "inside");
    store.SetInt("Chapter", 6);
  }
  EXPECT_EQ(Read(outside), "untouched");
  EXPECT_EQ(Read(dir.path() / "prefs.json.bak"), "{\"Chapter\":4}\n");
  EXPECT_EQ(Count(".tmp-"), 0);
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().text.find("prefs.json: cannot be replaced"), std::string::npos) << log.back().text;
}

TEST_F(PrefsTest, TempFilesOfAKilledSaveAreRemovedAtTheNextStart) {
  const fs::path left = dir.Write("prefs.json.tmp-Ab3dE9", "{\"Chapter\": 6");
  const fs::path leftBackup = dir.Write("prefs.json.bak.tmp-x0Y1z2", "{\"Chapter\": 5}");
  const fs::path notOurs = dir.Write("prefs.json.tmp-notes.txt", "mine");
  PrefsStore store(dir.path());
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(leftBackup));
  EXPECT_EQ(Read(notOurs), "mine");
}

}  // namespace

// The browser writes the data folder back to its store when told a save is done: told before the
// rename, it would store the old file; told for a save that failed, nothing is lost but time.
TEST_F(PrefsTest, EachCompletedSaveIsToldOnceWithTheNewFileInPlace) {
  std::vector<std::string> seen;
  SetDataChangedHandler([&] { seen.push_back(Read(File())); });
  {
    PrefsStore store(dir.path());
    store.SetInt("CurrentLevelIndex", 2);
    store.SetInt("CurrentLevelIndex", 3);
    store.DeleteKey("NoSuchKey");  // nothing to save
    fs::remove(File());
    fs::create_directories(File() / "inside");  // the next rename fails
    store.SetInt("CurrentLevelIndex", 4);
  }
  SetDataChangedHandler(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"{\"CurrentLevelIndex\":2}\n", "{\"CurrentLevelIndex\":3}\n"}));
}
