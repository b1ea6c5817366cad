/*
 * Checks how the TMDB client's settings, per-request options and ids are cleaned up before use.
 * Texts are trimmed first and only then replaced by defaults, so blank input acts like missing
 * input. Fetch options are applied in list order to one request, where later valid values win and
 * unusable ones are ignored. An empty API key, a client without its web API and a malformed id
 * come back as error values.
 */
#include <gtest/gtest.h>

#include "mediameta/tmdb/client.h"
#include "mediameta/tmdb/fetch_option.h"
#include "mediameta/tmdb/tmdb_id.h"
#include "util/config.h"

namespace mediameta::tmdb {
namespace {
namespace client_options_test_cc {

using namespace std::chrono_literals;

TEST(ClientConfigTest, NormalizesTextsAndDefaults) {
  auto config = normalizeClientConfig("  key \n", " \t", "  ", 0ms);
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->apiKey, "key");
  EXPECT_EQ(config->language, "zh-CN");
  EXPECT_EQ(config->baseURL, util::kDefaultTMDBBaseURL);
  EXPECT_EQ(config->timeout, 10s);

  config = normalizeClientConfig("k", " en-US ", " http://x/3 ", 1500ms);
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->language, "en-US");
  EXPECT_EQ(config->baseURL, "http://x/3");
  EXPECT_EQ(config->timeout, 1500ms);
  // A negative timeout falls back to ten seconds just as zero does.
  EXPECT_EQ(normalizeClientConfig("k", "", "", -5ms)->timeout, 10s);

  for (const char* key : {"", "   "}) {
    auto empty = NewClientWithConfig(key, "zh-CN", "", 1s);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().message(), "tmdb api key is empty");
  }
}

TEST(ClientConfigTest, ClientWithoutWebAPIIsNotInitialized) {
  Client client;
  auto ready = client.requireRawClient();
  ASSERT_FALSE(ready.has_value());
  EXPECT_EQ(ready.error().message(), "tmdb client not initialized");
  // The id is valid, so the error can only come from the missing web API, found before any request
  // is made.
  auto load = client.loadMovieDetails(newFetchRequest(util::Context::Background(), {}), 550);
  ASSERT_FALSE(load.has_value());
  EXPECT_EQ(load.error().message(), "tmdb client not initialized");
}

TEST(FetchOptionTest, DefaultsAndOverrides) {
  fetchRequest plain = newFetchRequest(util::Context::Background(), {});
  EXPECT_TRUE(plain.UseCache());
  EXPECT_FALSE(plain.WithCredits());
  EXPECT_EQ(plain.Language(" zh-CN "), "zh-CN");
  EXPECT_EQ(plain.SearchCandidateLimit(20), 20);
  EXPECT_FALSE(plain.CacheObserver());
  EXPECT_FALSE(plain.Err().has_value());

  // The blank language leaves "ja-JP" in force, and the limits 0 and -2 leave 5.
  fetchRequest set = newFetchRequest(
      util::Context::Background(),
      {WithCredits(), WithoutCache(), WithLanguage(" en-US "), WithLanguage("ja-JP"), WithLanguage("  "),
       WithSearchCandidateLimit(5), WithSearchCandidateLimit(0), WithSearchCandidateLimit(-2)});
  EXPECT_TRUE(set.WithCredits());
  EXPECT_FALSE(set.UseCache());
  // The argument is only a fallback, used when no option has set a language.
  EXPECT_EQ(set.Language("zh-CN"), "ja-JP");
  EXPECT_EQ(set.SearchCandidateLimit(30), 5);

  auto [ctx, cancel] = util::WithCancel(util::Context::Background());
  cancel();
  // Cancellation of the context shows through the request, even when it came before the request
  // was built.
  EXPECT_TRUE(newFetchRequest(ctx, {}).Err()->Is(util::kErrCanceled));
}

// A further observer is added behind the earlier ones instead of replacing them, and a null one
// leaves the chain intact.
TEST(FetchOptionTest, ObserversChainInOrder) {
  std::vector<std::string> seen;
  fetchRequest request = newFetchRequest(
      util::Context::Background(),
      {WithCacheObserver([&](const CacheEvent& e) { seen.push_back("first " + e.Type); }), WithCacheObserver(nullptr),
       WithCacheObserver([&](const CacheEvent& e) { seen.push_back("second " + e.Type); })});
  request.CacheObserver()(CacheEvent{.Type = "hit"});
  EXPECT_EQ(seen, (std::vector<std::string>{"first hit", "second hit"}));
}

TEST(TMDBIDTest, ParsesPositiveDecimalIds) {
  struct Case {
    const char* in;
    int64_t id;
  } good[] = {{"42", 42}, {" 42 ", 42}, {"0042", 42}, {"+7", 7}};
  // A failed parse turns into -1, which no row expects.
  for (const Case& c : good) EXPECT_EQ(parseTMDBID(c.in, "movie").value_or(-1), c.id) << c.in;
  // The last entry is a decimal number too large for int64_t; it is refused, not cut down.
  for (const char* bad : {"42a", "0", "-5", "", "  ", "4 2", "9999999999999999999999"}) {
    auto id = parseTMDBID(bad, "tv");
    ASSERT_FALSE(id.has_value()) << bad;
    // The message quotes the input untrimmed, so blanks stay visible in it.
    EXPECT_EQ(id.error().message(), std::string("invalid tv tmdb id: ") + bad);
  }
}

}  // namespace client_options_test_cc
}  // namespace
}  // namespace mediameta::tmdb
