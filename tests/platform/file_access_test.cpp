// Reading the program's own files: a regular file within its cap is read whole; anything else is
// refused at once with a reason, never read from for ever (a device) or waited on (a named pipe).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/io/FileAccess.h"
#include "support/EngineFixture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// The cap is 1024 bytes, so full.json fits exactly and over.json is one byte too long. A refused
// file must give no text at all, not the part that would have fitted.
TEST(ReadRegularFileTest, OnlyRegularFilesWithinTheCapAreRead) {
  testing_support::TempDir dir;
  const fs::path full = dir.Write("full.json", std::string(1024, ' '));
  const fs::path over = dir.Write("over.json", std::string(1025, ' '));
  fs::create_directory(dir.path() / "folder");
  // Opening a pipe for reading normally waits until something opens it for writing, and nothing
  // here does, so a careless read would hang the test.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0644), 0);
  // This device yields zeros without end, so reading it to the end would never finish.
  fs::create_symlink("/dev/zero", dir.path() / "zero");
  fs::create_symlink(full, dir.path() / "link");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  // A link to nothing counts as missing, just like a name that does not exist. The other refusals
  // are of things that are there.
  struct Case {
    std::string name;
    bool read;
    std::string problem;
    bool missing;
  } cases[] = {
      {"full.json", true, "", false},  // exactly at the cap
      {"link", true, "", false},       // links are followed
      {"over.json", false, "is larger than the 1 KB allowed", false},
      {"folder", false, "is a folder, not a regular file", false},
      {"pipe", false, "is a named pipe, not a regular file", false},
      {"zero", false, "is a device, not a regular file", false},
      {"absent", false, "cannot be read", true},
      {"dangling", false, "cannot be read", true},
  };
  for (const auto& c : cases) {
    if (c.name == "pipe" && !testing_support::NamedPipesWork()) continue;
    SCOPED_TRACE(c.name);
    const FileRead r = ReadRegularFile(dir.path() / c.name, 1024);
    EXPECT_EQ(r.text.has_value(), c.read);
    EXPECT_EQ(r.text.value_or("").size(), c.read ? 1024u : 0u);
    EXPECT_EQ(r.problem, c.problem);
    EXPECT_EQ(r.missing, c.missing);
  }
}

// The plain name and "-2" are taken, so the next free number, 3, is used.
TEST(FileAccessTest, MovingAsideNeverReplacesAnEarlierCopy) {
  testing_support::TempDir dir;
  dir.Write("f.corrupt", "first");
  dir.Write("f.corrupt-2", "second");
  const fs::path file = dir.Write("f", "third");
  std::string problem;
  const auto aside = MoveAsideUnique(file, ".corrupt", problem);
  ASSERT_TRUE(aside) << problem;
  EXPECT_EQ(aside->filename(), "f.corrupt-3");
  EXPECT_FALSE(fs::exists(file));
  // Reads all three back to show that the earlier copies kept their text and the moved file kept
  // its own.
  for (const auto& [name, text] :
       {std::pair{"f.corrupt", "first"}, {"f.corrupt-2", "second"}, {"f.corrupt-3", "third"}})
    EXPECT_EQ(ReadRegularFile(dir.path() / name, 64).text.value_or(""), text) << name;
}

}  // namespace
