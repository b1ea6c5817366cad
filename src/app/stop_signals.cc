#include "app/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <thread>

#include "logging/eventlog.h"
#include "logging/main_logger.h"

namespace app {

void StopOnSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  std::thread([stop] {
    int sig = 0;
    while (sigwait(&stop, &sig) != 0) {
    }
    logging::eventlog::Info(logging::GetInstance(), "影视应用停止",
                            {std::string("信号: ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT")});
    logging::MainLogger()->Flush();
    // The requests, passes and tasks under way end with the process, as
    // they would under the signal itself.
    _exit(0);
  }).detach();
}

}  // namespace app
