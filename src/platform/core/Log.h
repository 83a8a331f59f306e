#pragma once
// The game's log: an information and an error channel behind one process-wide switch.
// Engine diagnostics (bad files, faults in hooks) use Diagnostic and are never silenced.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log {
 public:
  enum class Channel { Info, Error, Diagnostic };
  struct Entry {
    Channel channel;
    std::string text;
  };

  static void Info(std::string_view text);
  static void Error(std::string_view text);
  static void Diagnostic(std::string_view text);

  static void SetEnabled(bool on);
  // Keeps the game's log on whatever SetEnabled is told (the --log flag).
  static void SetForcedOn(bool on);
  static bool IsEnabled();
  // When set, game lines (and diagnostics) are appended here instead of printed.
  static void SetCapture(std::vector<Entry>* sink);
  static std::vector<Entry>* Capture();
};

// `text` with its control bytes written out (a NUL as \x00, an escape as \x1b), so a name read
// from a file can neither cut a message short nor split it or drive the terminal.
std::string Printable(std::string_view text);

}  // namespace engine
