#include "http/middleware/request_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "http/harness.h"
#include "http/middleware/log_rate.h"

namespace http::middleware {
namespace {
namespace request_log_test_cc {

using Clock = std::chrono::steady_clock;

// What the logger writes for requests of `peer` to `path` refused with
// `status`, `count` times at once.
std::string LogOf(const std::string& path, int status, int count, const std::string& peer = "10.1.1.1") {
  HandlerFunc logger = RequestLogger();
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < count; ++i) {
    Request req = testing::MakeRequest("GET", path, {}, peer);
    HandlersChain chain{logger, [status](Context& c) { c.Data(status, "text/plain", "no"); }};
    Context c(req, &chain, {}, req.remote_addr, util::Context::Background());
    c.Next();
  }
  return ::testing::internal::GetCapturedStdout();
}

size_t Lines(const std::string& log) { return static_cast<size_t>(std::count(log.begin(), log.end(), '\n')); }

TEST(RequestLog, APathIsLoggedCutToABoundedLength) {
  const std::string log = LogOf("/" + std::string(60000, 'a'), 404, 1);
  EXPECT_EQ(Lines(log), 1u);
  EXPECT_LT(log.size(), 1000u);
  EXPECT_NE(log.find("...(+59489 bytes)"), std::string::npos) << log;
  // A cut falls between characters, never inside one.
  const std::string wide = LogOf("/" + std::string(510, 'a') + "\xE5\xAA\x92" + "b", 404, 1);
  EXPECT_NE(wide.find(std::string(510, 'a') + "...(+4 bytes)"), std::string::npos) << wide;
}

TEST(RequestLog, OneClientsRefusalsTakeABoundedPartOfTheLog) {
  EXPECT_LT(Lines(LogOf("/x", 401, 1000)), 100u);
  // Answers that are no refusal are all logged.
  EXPECT_EQ(Lines(LogOf("/x", 200, 300)), 300u);
}

// Each case admits lines of peers at the given milliseconds; the
// outcome of each is nullopt (left out) or the count of the peer's lines
// left out before it.
TEST(LogRate, APeerIsToldWhatWasLeftOut) {
  struct Step {
    const char* peer;
    int ms;
    std::optional<size_t> outcome;
  };
  struct Case {
    const char* name;
    size_t peers;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"within the rate", 8, {{"a", 0, 0}, {"a", 10, 0}}},
      {"beyond the rate",
       8,
       {{"a", 0, 0}, {"a", 1, 0}, {"a", 2, std::nullopt}, {"a", 3, std::nullopt}, {"a", 1000, 2}}},
      {"peers apart", 8, {{"a", 0, 0}, {"a", 1, 0}, {"b", 2, 0}, {"a", 3, std::nullopt}, {"b", 4, 0}}},
      {"more peers than kept share a count",
       2,
       {{"a", 0, 0}, {"b", 0, 0}, {"c", 1, 0}, {"d", 2, 0}, {"e", 3, std::nullopt}, {"a", 4, 0}}},
      {"a quiet peer makes room", 2, {{"a", 0, 0}, {"b", 0, 0}, {"c", 1500, 0}, {"c", 1501, 0}, {"d", 1502, 0}}},
  };
  for (const Case& c : cases) {
    LogRate rate(2, c.peers);
    const Clock::time_point start = Clock::now();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      EXPECT_EQ(rate.Admit(step.peer, start + std::chrono::milliseconds(step.ms)), step.outcome)
          << c.name << ", step " << i;
    }
  }
}

}  // namespace request_log_test_cc
}  // namespace
}  // namespace http::middleware
