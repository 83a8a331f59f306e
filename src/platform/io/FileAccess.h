#pragma once
// How the program opens its own files. Whatever it reads must be a regular file (links are
// followed) of a bounded size, so a device, a named pipe or a folder planted under a known name
// is refused at once instead of hanging the game or filling its memory. Whatever it writes goes
// through temp files made under fresh names, never through a link someone left in the way.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// The largest file of each kind the program reads; larger ones are refused as damaged. The event
// logs have none: they are only appended to, and only their last byte is ever read.
inline constexpr std::size_t kPrefsFileCap = 64 * 1024;                 // prefs.json and its backup
inline constexpr std::size_t kDataFileCap = 16 * 1024 * 1024;           // scenes, templates, images...
inline constexpr std::size_t kInputFileCap = 64 * 1024 * 1024;          // --input
inline constexpr std::size_t kProgramCacheEntryCap = 16 * 1024 * 1024;  // one linked shader program

struct FileRead {
  std::optional<std::string> text;  // the whole file, when it could be read
  std::string problem;              // otherwise why not, worded to follow the file's name
  bool missing = false;             // nothing at all under that name (or a dangling link)
};

// Reads the whole of `file` if it is a regular file of at most `cap` bytes.
FileRead ReadRegularFile(const std::filesystem::path& file, std::size_t cap);

// Opens `file` with `flags` (O_RDONLY, O_RDWR|O_APPEND|O_CREAT...) without ever blocking on a
// named pipe, and keeps it only when it is a regular file: the descriptor, or -1 with `problem`.
int OpenRegularFile(const std::filesystem::path& file, int flags, std::string& problem);

// A new file beside `target`, named `<target name>.tmp-XXXXXX`, created exclusively: a link or
// file already under that name is never opened. Writing it and renaming it over `target` is the
// caller's; on failure `fd` is -1 and `problem` says why.
struct TempFile {
  int fd = -1;
  std::filesystem::path path;
  std::string problem;
};
TempFile CreateTempBeside(const std::filesystem::path& target);
// A new hard link to `file` beside `target`, under a temp name as above; nothing (and `problem`)
// when the folder holds no hard links or the link cannot be made.
std::optional<std::filesystem::path> LinkTempBeside(const std::filesystem::path& file,
                                                    const std::filesystem::path& target, std::string& problem);
// Whether `name` (a file name, no folder) is one of the temp names above for `target`.
bool IsTempNameOf(const std::string& name, const std::filesystem::path& target);

// Renames `file` to `<file><suffix>` or, when that is taken, `<file><suffix>-2`, `-3`...: an
// earlier copy under the name is never replaced. The name given, or nothing when it could not
// be moved (`problem` says why).
std::optional<std::filesystem::path> MoveAsideUnique(const std::filesystem::path& file, const std::string& suffix,
                                                     std::string& problem);

// Writes all of `text`; false (errno set) when the system took less.
bool WriteAll(int fd, const std::string& text);

}  // namespace engine
