/*
 * Routes each line through Emit, which sends it to the capture list if one is set, otherwise to
 * stdout for Info and stderr for the rest. Info and Error check g_enabled first; Diagnostic does
 * not.
 */
#include "platform/core/Log.h"

#include <cstdio>

namespace engine {

namespace {
bool g_enabled = true;
bool g_forced = false;
std::vector<Log::Entry>* g_capture = nullptr;

void Emit(Log::Channel channel, std::string_view text) {
  // Diagnostics quote file names and values from data files; the game's lines are its own.
  const std::string escaped = channel == Log::Channel::Diagnostic ? Printable(text) : std::string();
  // `line` may view `escaped`, so that string has to live until the end of the function.
  const std::string_view line = channel == Log::Channel::Diagnostic ? std::string_view(escaped) : text;
  if (g_capture) {
    g_capture->push_back({channel, std::string(line)});
    return;
  }
  std::FILE* out = channel == Log::Channel::Info ? stdout : stderr;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}
}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, so bytes from 0x80 up, as in UTF-8 names, compare as large values and pass through
    // unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      out += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    out += escaped;
  }
  return out;
}

void Log::Info(std::string_view text) {
  if (g_enabled) Emit(Channel::Info, text);
}
void Log::Error(std::string_view text) {
  if (g_enabled) Emit(Channel::Error, text);
}
void Log::Diagnostic(std::string_view text) { Emit(Channel::Diagnostic, text); }
void Log::SetEnabled(bool on) { g_enabled = on || g_forced; }
// Turning the force off leaves g_enabled as it was; the next SetEnabled decides.
void Log::SetForcedOn(bool on) {
  g_forced = on;
  if (on) g_enabled = true;
}
bool Log::IsEnabled() { return g_enabled; }
void Log::SetCapture(std::vector<Entry>* sink) { g_capture = sink; }
std::vector<Log::Entry>* Log::Capture() { return g_capture; }

}  // namespace engine
