#pragma once
// Ctrl-C (SIGINT) and a polite kill (SIGTERM) end a run the way its own end does: the frame in
// hand is finished, the report written and the logs closed, and the exit code (128 + the signal)
// says which it was. A second signal, for a run stuck inside a frame, ends it at once.

namespace engine {

// From here on SIGINT and SIGTERM only set a flag that the run loop reads.
void CatchStopSignals();
// The signal that asked the run to stop, or 0.
int StopSignal();

}  // namespace engine
