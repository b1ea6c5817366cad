#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "mediameta/tmdb/tmdb_env.h"
#include "mediameta/tmdb/webapi/client.h"

namespace mediameta::tmdb {
namespace {
namespace request_limit_test_cc {

// Every request that reaches TMDB takes one turn of the process's limiter;
// answers from the cache and callers folded into a load in flight take none.
TEST(RequestLimitTest, OnlyRequestsThatReachTMDBTakeATurn) {
  struct Case {
    const char* name;
    bool use_cache;
    bool cached_before;  // the answer is in the cache already
    int callers;
    size_t requests;  // that reach TMDB, each taking a turn
  } cases[] = {
      {"concurrent misses share one load", true, false, 8, 1},
      {"cached answers", true, true, 8, 0},
      {"calls without cache each ask", false, false, 3, 3},
      {"calls without cache ask despite the cache", false, true, 2, 2},
  };
  const std::string path = "/tv/1399/season/1";
  const std::string key = "tv_season_details|zh-CN|1399|1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMDBEnv env;
    if (c.cached_before) {
      ASSERT_TRUE(env.client.loadTVSeasonDetails(Request(), 1399, 1).has_value());
    }
    const size_t requests_before = env.fake.Requests(path).size();
    const uint64_t turns_before = webapi::RequestLimiter().Admitted();

    env.fake.Hold(path);
    FetchOptions options;
    if (!c.use_cache) options.push_back(WithoutCache());
    std::vector<util::Result<webapi::TVSeasonDetails>> results(c.callers, util::Fail("unset"));
    std::vector<std::thread> callers;
    for (int i = 0; i < c.callers; ++i) {
      callers.emplace_back([&, i] { results[i] = env.client.loadTVSeasonDetails(Request(options), 1399, 1); });
    }
    if (c.requests > 0) env.fake.WaitForRequests(path, requests_before + c.requests);
    if (c.use_cache && !c.cached_before) env.client.cache()->group.Find(key)->AwaitWaiters(c.callers);
    env.fake.Release(path);
    for (std::thread& caller : callers) caller.join();

    for (const auto& result : results) {
      ASSERT_TRUE(result.has_value()) << result.error().message();
      EXPECT_EQ(result->season_number, 1);
    }
    EXPECT_EQ(env.fake.Requests(path).size() - requests_before, c.requests);
    EXPECT_EQ(webapi::RequestLimiter().Admitted() - turns_before, c.requests);
  }
}

// TMDB counts by the times requests reach it: under 64 callers at once
// through the real client, no second there holds more than the limit,
// whether TMDB answers at once or after a round trip.
TEST(RequestLimitTest, TMDBNeverSeesMoreThanTheLimitInAnySecond) {
  using namespace std::chrono_literals;
  constexpr int kCallers = 64;
  constexpr int kCallsEach = 2;
  for (std::chrono::milliseconds delay : {0ms, 300ms}) {
    SCOPED_TRACE(::testing::Message() << "answers after " << delay.count() << " ms");
    testsupport::FakeTMDB fake;
    fake.SetDefaultDelay(delay);
    const webapi::Client client(testsupport::FakeTMDB::kAPIKey, fake.BaseURL(), 10s);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
      callers.emplace_back([&] {
        for (int k = 0; k < kCallsEach; ++k) {
          auto movie = client.Get<webapi::MovieDetails>("/movie/550", {});
          EXPECT_TRUE(movie.has_value()) << movie.error().message();
        }
      });
    }
    for (std::thread& caller : callers) caller.join();

    std::vector<std::chrono::steady_clock::time_point> received;
    for (const testsupport::TMDBRequest& request : fake.Requests()) received.push_back(request.received);
    ASSERT_EQ(received.size(), static_cast<size_t>(kCallers * kCallsEach));
    std::sort(received.begin(), received.end());
    for (size_t first = 0, last = 0; last < received.size(); ++last) {
      while (received[last] - received[first] >= 1s) ++first;
      ASSERT_LE(last - first + 1, webapi::kMaxRequestsPerSecond) << "in the second from request " << first;
    }
  }
}

}  // namespace request_limit_test_cc
}  // namespace
}  // namespace mediameta::tmdb
