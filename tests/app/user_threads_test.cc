// What users who only read cost the process: the real binary, read by many
// users in turn, must not keep threads for them.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/service_process.h"
#include "support/eventually.h"

namespace app {
namespace {
namespace user_threads_test_cc {

using testing::ServiceProcess;

size_t Threads(pid_t pid) {
  std::error_code ec;
  std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", ec);
  return ec ? 0 : std::distance(tasks, std::filesystem::directory_iterator());
}

// Users first..last-1 each read their first page of the catalogue, by a few
// readers at once; the number of failed reads.
int ReadAsUsers(const ServiceProcess& service, int first, int last) {
  constexpr int kReaders = 8;
  std::atomic<int> next = first;
  std::atomic<int> failed = 0;
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      httplib::Client client = service.Client();
      client.set_keep_alive(true);
      for (int uid = next++; uid < last; uid = next++) {
        httplib::Headers user{{"X-Wq-User-Id", "reader-" + std::to_string(uid)}, {"X-Wq-Device-Id", "d1"}};
        auto res = client.Get("/media", user);
        if (!res || res->status != 200) ++failed;
      }
    });
  }
  for (auto& reader : readers) reader.join();
  return failed;
}

TEST(UserThreadsE2E, ManyReadingUsersLeaveNoMoreThreadsThanAFew) {
  ServiceProcess service;
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  ASSERT_EQ(ReadAsUsers(service, 0, 20), 0);
  const size_t few = Threads(service.pid());
  ASSERT_GT(few, 0u);
  ASSERT_EQ(ReadAsUsers(service, 20, 2000), 0);
  EXPECT_TRUE(testsupport::Eventually([&] { return Threads(service.pid()) <= few; }, std::chrono::seconds(30)))
      << "20 users: " << few << " threads, 2000 users: " << Threads(service.pid());
}

}  // namespace user_threads_test_cc
}  // namespace
}  // namespace app
