#pragma once

namespace app {

// Ends the service on SIGTERM or SIGINT with a log event that names the
// signal, so that the log says when the service stopped. Blocks both
// signals in the calling thread, and so in every thread started after it,
// and waits for them on a thread of its own: call it first in main. The
// service's child processes start with no signal blocked.
void StopOnSignals();

}  // namespace app
