#include "db/healthcheck/shared_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace db::healthcheck {
namespace {
namespace shared_check_test_cc {

// A check that takes a while and counts how often and how concurrently it ran.
struct SlowCheck {
  std::atomic<int> calls{0};
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  std::atomic<bool> answer{true};
  bool operator()() {
    ++calls;
    int now = ++running;
    int seen = most_running.load();
    while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    --running;
    return answer;
  }
};

TEST(SharedCheck, ConcurrentCallersShareOneCheck) {
  SlowCheck slow;
  SharedCheck shared([&] { return slow(); }, std::chrono::hours(1));
  std::atomic<int> ok{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 200; ++i) callers.emplace_back([&] { ok += shared.Check() ? 1 : 0; });
  for (auto& t : callers) t.join();
  EXPECT_EQ(ok.load(), 200);
  EXPECT_EQ(slow.most_running.load(), 1);
  // Callers that came after the first check finished reuse its answer.
  EXPECT_LE(slow.calls.load(), 2);
}

TEST(SharedCheck, AnswerIsReusedOnlyForTheWindow) {
  SlowCheck slow;
  SharedCheck shared([&] { return slow(); }, std::chrono::milliseconds(200));
  EXPECT_TRUE(shared.Check());
  slow.answer = false;
  EXPECT_TRUE(shared.Check());
  EXPECT_EQ(slow.calls.load(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_FALSE(shared.Check());
  EXPECT_EQ(slow.calls.load(), 2);
}

}  // namespace shared_check_test_cc
}  // namespace
}  // namespace db::healthcheck
