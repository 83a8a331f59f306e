#pragma once
// Runs a hook so that an exception escaping it is reported (with the object and component) and
// counted, and the frame goes on.
#include <exception>

#include "platform/io/DataError.h"

namespace engine {

class Component;
void ReportHookFault(const char* hook, const Component* c, const char* what);
// A data file refused while a hook ran (a level, say): the run cannot go on as the player expects.
void ReportDataFault(const char* hook, const Component* c, const DataError& error);

template <class F>
void Guarded(const char* hook, const Component* c, F&& f) {
  try {
    f();
  } catch (const DataError& e) {
    ReportDataFault(hook, c, e);
  } catch (const std::exception& e) {
    ReportHookFault(hook, c, e.what());
  } catch (...) {
    ReportHookFault(hook, c, "unknown exception");
  }
}

}  // namespace engine
