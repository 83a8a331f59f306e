/*
 * Sends faults to the current FaultSink, or to the diagnostic log when no loop has set one.
 */
#include "platform/core/Guard.h"

#include "platform/core/Component.h"
#include "platform/core/Current.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace engine {

// The hook and component go unused: what() already names the file and value.
void ReportDataFault(const char*, const Component*, const DataError& error) {
  if (FaultSink* sink = Current<FaultSink>::Get())
    sink->ReportDataFault(error.what());
  else
    Log::Diagnostic(error.what());
}

// Builds text such as: Update of Door on "gate". A null component leaves just the hook's name.
void ReportHookFault(const char* hook, const Component* c, const char* what) {
  std::string where = hook;
  if (c) where += std::string(" of ") + c->TypeName() + " on \"" + c->gameObject()->name() + "\"";
  if (FaultSink* sink = Current<FaultSink>::Get())
    sink->ReportFault(where, what);
  else
    Log::Diagnostic("fault in " + where + ": " + what);
}

}  // namespace engine
