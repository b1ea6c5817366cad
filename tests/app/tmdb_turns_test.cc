#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "app/media_api_fixture.h"

// TMDB's request rate is shared by all users in turn: one user's burst of
// searches holds another user's search back by a few requests at most.
namespace app::testing {
namespace {
namespace tmdb_turns_test_cc {

class TMDBTurnsE2E : public MediaAPITest {};

TEST_F(TMDBTurnsE2E, AnotherUsersSearchWaitsAFewTurnsBehindABurst) {
  constexpr int kBurst = 120;
  // Requests of others that may reach TMDB between the search and its own
  // request: those admitted already, the burst's turn, and a margin.
  constexpr size_t kFewTurns = 10;
  auto searches = [] { return tmdb_->Requests("/search/movie"); };
  const size_t before = searches().size();
  std::vector<std::thread> burst;
  for (int i = 0; i < kBurst; ++i) {
    burst.emplace_back([this, i] {
      auto client = service_->Client();
      client.set_read_timeout(std::chrono::seconds(60));
      client.Get("/media/manual-scrape/search?kind=movie&keyword=burst-" + std::to_string(i), As(user_ + "-burst"));
    });
  }
  // The burst is under way; its other searches wait for their turn.
  while (searches().size() < before + 8) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const size_t sent_at = searches().size();
  auto late = Get("/media/manual-scrape/search?kind=movie&keyword=late-search");
  std::vector<testsupport::TMDBRequest> seen = searches();
  for (std::thread& t : burst) t.join();

  ASSERT_TRUE(late);
  auto own = std::find_if(seen.begin(), seen.end(), [](const auto& r) { return r.query.at("query") == "late-search"; });
  ASSERT_NE(own, seen.end());
  const size_t waited = (own - seen.begin()) - sent_at;
  EXPECT_LE(waited, kFewTurns) << "the search waited for " << waited << " requests of the burst";
  EXPECT_LT(seen.size(), before + kBurst) << "the burst was still waiting when the search was answered";
}

}  // namespace tmdb_turns_test_cc
}  // namespace
}  // namespace app::testing
