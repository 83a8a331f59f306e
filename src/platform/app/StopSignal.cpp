#include "platform/app/StopSignal.h"

#include <csignal>

namespace engine {

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

// Only async-signal-safe work here: one store.
extern "C" void OnStopSignal(int signal) { g_stopSignal = signal; }

void Catch(int signal) {
  // A run started with the signal ignored (in the background of a script) stays deaf to it.
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // The handler goes with the first signal, so a second one takes the default action and ends
  // a run that is not getting to the end of its frame.
  action.sa_flags = SA_RESETHAND;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void CatchStopSignals() {
  g_stopSignal = 0;
  Catch(SIGINT);
  Catch(SIGTERM);
}

int StopSignal() { return g_stopSignal; }

}  // namespace engine
