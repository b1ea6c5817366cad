/*
 * Checks how long to wait before an image download is tried again, if at all. ParseRetryAfter
 * turns a header value into a wait, and RetryDelayForResponse weighs the status, the zero-based
 * attempt and that header.
 */
#include "media/imagecache/retry_after.h"

#include <gtest/gtest.h>

namespace media::imagecache {
namespace {
namespace retry_after_test_cc {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// Sun, 06 Nov 1994 08:49:37 GMT
const auto kNow = std::chrono::system_clock::from_time_t(784111777);

// Dates count from kNow: 08:49:47 less 08:49:37 gives 10000ms, and a past date gives 0ms, not a
// negative wait. A number too large for 64 bits gives no wait.
TEST(ParseRetryAfterTest, SecondsAndHTTPDates) {
  struct Case {
    const char* value;
    std::optional<milliseconds> wait;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-1", std::nullopt},
      {"soon", std::nullopt},
      {"1.5", std::nullopt},
      {"0", 0ms},
      {" 3 ", 3000ms},
      {"120", 120000ms},
      {"99999999999999999999", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:47 GMT", 10000ms},
      {"Sunday, 06-Nov-94 08:49:42 GMT", 5000ms},
      {"Sun Nov  6 08:49:39 1994", 2000ms},
      {"Sun, 06 Nov 1994 08:00:00 GMT", 0ms},
      {"Mon, 07 Nov 1994 08:49:37 GMT", 86400000ms},
      {"Sun, 06 Nov 1994 08:49:47 GMT trailing", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseRetryAfter(c.value, kNow), c.wait) << "'" << c.value << "'";
}

TEST(RetryDelayForResponseTest, OnlyTransientStatusesAreRetried) {
  for (int status : {400, 401, 403, 404, 501}) EXPECT_EQ(RetryDelayForResponse(status, 0, "1"), std::nullopt) << status;
  for (int status : {429, 500, 502, 503, 504}) EXPECT_EQ(RetryDelayForResponse(status, 0, "2"), 2000ms) << status;
}

// The limit itself, 5 seconds, is still waited for; from 6 on the answer is final.
TEST(RetryDelayForResponseTest, LongRetryAfterIsNotRetried) {
  EXPECT_EQ(RetryDelayForResponse(503, 0, "5"), kMaxRetryAfter);
  for (const char* value : {"6", "120", "4000000000"}) {
    EXPECT_EQ(RetryDelayForResponse(503, 0, value), std::nullopt) << value;
  }
}

// An unreadable header falls back to doubling from 200ms, capped at 1000ms, so attempt 3 waits
// 1000ms and not 1600ms.
TEST(RetryDelayForResponseTest, BackoffWithoutUsableHeader) {
  const milliseconds expected[] = {200ms, 400ms, 800ms, 1000ms, 1000ms};
  for (int attempt = 0; attempt < 5; ++attempt) {
    EXPECT_EQ(RetryDelayForResponse(503, attempt, "later"), expected[attempt]) << attempt;
  }
}

}  // namespace retry_after_test_cc
}  // namespace
}  // namespace media::imagecache
