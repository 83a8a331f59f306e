#pragma once
// Runs a hook so that an exception escaping it is reported (with the object and component) and
// counted, and the frame goes on.
#include <exception>
#include <string>

#include "platform/core/DataError.h"

namespace engine {

class Component;

// Where faults go while a frame loop runs: it counts them and keeps the first data fault for the
// run's report. Without one they are only logged.
class FaultSink {
 public:
  virtual ~FaultSink() = default;
  virtual void ReportFault(const std::string& where, const std::string& what) = 0;
  virtual void ReportDataFault(const std::string& message) = 0;
};

void ReportHookFault(const char* hook, const Component* c, const char* what);
// A data file refused while a hook ran (a scene part built by code, say): the run cannot go on as the player expects.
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
