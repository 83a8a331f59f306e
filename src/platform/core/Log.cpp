#include "platform/core/Log.h"

#include <cstdio>

namespace engine {

namespace {
bool g_enabled = true;
bool g_forced = false;
std::vector<Log::Entry>* g_capture = nullptr;

void Emit(Log::Channel channel, std::string_view text) {
  if (g_capture) {
    g_capture->push_back({channel, std::string(text)});
    return;
  }
  std::FILE* out = channel == Log::Channel::Info ? stdout : stderr;
  std::fprintf(out, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(out);
}
}  // namespace

void Log::Info(std::string_view text) {
  if (g_enabled) Emit(Channel::Info, text);
}
void Log::Error(std::string_view text) {
  if (g_enabled) Emit(Channel::Error, text);
}
void Log::Diagnostic(std::string_view text) { Emit(Channel::Diagnostic, text); }
void Log::SetEnabled(bool on) { g_enabled = on || g_forced; }
void Log::SetForcedOn(bool on) {
  g_forced = on;
  if (on) g_enabled = true;
}
bool Log::IsEnabled() { return g_enabled; }
void Log::SetCapture(std::vector<Entry>* sink) { g_capture = sink; }
std::vector<Log::Entry>* Log::Capture() { return g_capture; }

}  // namespace engine
