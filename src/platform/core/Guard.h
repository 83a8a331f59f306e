#pragma once
// Runs a hook so that an exception escaping it is reported (with the object and component) and
// counted, and the frame goes on.
#include <exception>

namespace engine {

class Component;
void ReportHookFault(const char* hook, const Component* c, const char* what);

template <class F>
void Guarded(const char* hook, const Component* c, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    ReportHookFault(hook, c, e.what());
  } catch (...) {
    ReportHookFault(hook, c, "unknown exception");
  }
}

}  // namespace engine
