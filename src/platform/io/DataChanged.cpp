/*
 * Keeps one handler for the whole process, created empty on first use; notifying without one does
 * nothing.
 */
#include "platform/io/DataChanged.h"

namespace engine {

namespace {
std::function<void()>& Handler() {
  static std::function<void()> handler;
  return handler;
}
}  // namespace

void SetDataChangedHandler(std::function<void()> handler) { Handler() = std::move(handler); }

void NotifyDataChanged() {
  if (Handler()) Handler()();
}

}  // namespace engine
