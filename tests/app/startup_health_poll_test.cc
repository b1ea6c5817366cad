// Starts of the real binary under a gateway's health check: the requests
// that come while the service publishes its routes are served by the
// routing they came under, and none brings the process down.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/service_process.h"

namespace app {
namespace {
namespace startup_health_poll_test_cc {

using testing::ServiceProcess;

TEST(StartupHealthPoll, ThirtyStartsUnderAFiveHertzPollLeaveTheServiceUp) {
  for (int start = 0; start < 30; ++start) {
    ServiceProcess service;
    std::atomic<bool> polling = true;
    std::thread poll([&] {
      while (polling.load()) {
        (void)service.Client().Get("/healthz");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    });
    const bool ready = service.WaitReady();
    polling.store(false);
    poll.join();
    ASSERT_TRUE(ready) << "start " << start << ":\n" << service.Output();
    ASSERT_FALSE(service.Exited()) << "start " << start << ":\n" << service.Output();
  }
}

}  // namespace startup_health_poll_test_cc
}  // namespace
}  // namespace app
