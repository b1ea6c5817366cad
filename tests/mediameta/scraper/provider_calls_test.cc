/*
 * Exercises the provider's calls other than the full scrape: fetching by id, recording cache use,
 * the diagnosis that stops before searching, and start-up. Most tests build their own provider on
 * a fake TMDB, so cache hits and request lists start from nothing. The last two need no server, as
 * they check a provider without a scraper and the process-wide initialisation.
 */
#include <gtest/gtest.h>

#include "mediameta/provider.h"
#include "mediameta/scraper/parse_result.h"
#include "mediameta/scraper/provider_env.h"
#include "support/background.h"

namespace mediameta {
namespace {
namespace provider_calls_test_cc {

using testsupport::kBg;

// With an id there is no file name to parse and no candidate to choose, so the parse is an empty
// object and the decision is absent from the JSON instead of null.
TEST(ProviderCallsTest, FetchByIdHasNoParseNorDecision) {
  ProviderEnv env;
  auto got = env.provider->ExtractMovieByTmdbID(kBg, "550");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  util::Json j = *got;
  EXPECT_EQ(j["matched"], true);
  EXPECT_EQ(j["source"], "tmdb");
  EXPECT_EQ(j["kind"], "movie");
  EXPECT_EQ(j["parse"].dump(), "{}");
  EXPECT_FALSE(j.contains("decision"));
  EXPECT_FALSE(got->Movie->Credits.Cast.empty());  // credits are always fetched

  auto episode = env.provider->ExtractTVEpisodeByTmdbID(kBg, "1399", 1, 2);
  ASSERT_TRUE(episode.has_value()) << episode.error().message();
  EXPECT_EQ(episode->TV->Level, "episode");
  auto seasons = env.provider->ListTVSeasons(kBg, "1399");
  ASSERT_TRUE(seasons.has_value());
  EXPECT_EQ(seasons->size(), 3u);
  // An unknown id is an error that keeps TMDB's code 34 in its text, not an empty result.
  auto missing = env.provider->ExtractMovieByTmdbID(kBg, "999");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().message().find("code: 34"), std::string::npos) << missing.error().message();
}

TEST(ProviderCallsTest, CacheDebugRecording) {
  ProviderEnv env;
  env.provider->StartCacheDebugRecord();
  ASSERT_TRUE(env.provider->ExtractMovieByTmdbID(kBg, "550").has_value());
  ASSERT_TRUE(env.provider->ExtractMovieByTmdbID(kBg, "550").has_value());
  // This search bypasses the cache, so it counts as the third request but adds neither a hit nor a
  // miss.
  ASSERT_TRUE(env.provider->SearchTVCandidates(kBg, "Game of Thrones", 0, {tmdb::WithoutCache()}).has_value());
  CacheDebugSummary s = env.provider->StopCacheDebugRecord();
  EXPECT_EQ(s.Result, "partial_hit");
  EXPECT_EQ(s.RequestCount, 3);
  EXPECT_GT(s.HitCount, 0);
  // The first film fetch misses on what the second one then finds, so the two counts come out
  // equal.
  EXPECT_EQ(s.HitCount, s.MissCount);
  // Entries are grouped by the method called: the two film fetches share one entry with a count of
  // 2.
  ASSERT_EQ(s.Entries.size(), 2u);
  EXPECT_EQ(s.Entries[0].Entry, "ExtractMovieByTmdbID");
  EXPECT_EQ(s.Entries[0].RequestCount, 2);
  EXPECT_EQ(s.Entries[1].Entry, "SearchTVCandidates");
  EXPECT_EQ(s.Entries[1].Result, "no_cache_event");
  for (const auto& r : s.Resources) EXPECT_EQ(r.Result, "partial_hit") << r.Resource;

  // A second recording holds only its own calls.
  env.provider->StartCacheDebugRecord();
  ASSERT_TRUE(env.provider->ExtractMovieByTmdbID(kBg, "550").has_value());
  CacheDebugSummary second = env.provider->StopCacheDebugRecord();
  EXPECT_EQ(second.RequestCount, 1);
  // The responses cached during the first recording are still there, so the single fetch is
  // answered wholly from the cache.
  EXPECT_EQ(second.Result, "all_hit");
}

TEST(ProviderCallsTest, PreSearchDiagnosisMakesNoRequest) {
  ProviderEnv env;
  // The second path yields no title, so its score and threshold are both 0 instead of showing the
  // usual threshold of 5, and empty fields are left out.
  struct Case {
    const char* path;
    int64_t seconds;
    const char* json;
  } cases[] = {
      {"/lib/Bleach/Bleach S02E05.mkv", 1500,
       R"({"parsed":true,"searchStrategy":"tv_episode","titles":["Bleach"],"parse":{"title":"Bleach",)"
       R"("season":2,"episode":5,"fileKey":"KEY","rawName":"/lib/Bleach/Bleach S02E05.mkv"},"preSearch":{"score":5,)"
       R"("threshold":5,"shouldSearch":true,"reasons":[{"name":"medianame_type_episode","score":5}]}})"},
      {"/1080p.mkv", 0,
       R"({"parsed":false,"parse":{"rawName":"/1080p.mkv"},"preSearch":{"score":0,"threshold":0,)"
       R"("shouldSearch":false}})"},
  };
  for (const Case& c : cases) {
    auto got = env.provider->DiagnosePreSearchByFile(kBg, c.path, Probe(c.seconds));
    ASSERT_TRUE(got.has_value());
    std::string want = c.json;
    // The file key depends on the path, so the expected text holds a marker that is replaced by
    // the computed key.
    if (auto at = want.find("KEY"); at != std::string::npos) want.replace(at, 3, scraper::buildFileKey(c.path));
    EXPECT_EQ(util::Json(*got).dump(), want);
  }
  auto film = env.provider->DiagnosePreSearchByFile(kBg, "/lib/Fight Club (1999).mkv", Probe(0));
  ASSERT_TRUE(film.has_value());
  EXPECT_EQ(film->SearchStrategy, "movie");
  EXPECT_FALSE(film->PreSearch.ShouldSearch);
  EXPECT_EQ(film->PreSearch.Reasons[0].Name, "medianame_movie_duration_unverified");
  // This covers the diagnoses above as well, since they all share one fake server.
  EXPECT_TRUE(env.fake.Requests().empty());

  auto [ctx, cancel] = util::WithCancel(kBg);
  cancel();
  // A cancelled context is reported even though the diagnosis sends no request.
  auto canceled = env.provider->DiagnosePreSearchByFile(ctx, "/lib/Bleach/Bleach S02E05.mkv", Probe(0));
  ASSERT_FALSE(canceled.has_value());
  EXPECT_TRUE(canceled.error().Is(util::kErrCanceled));
}

TEST(ProviderCallsTest, WithoutScraperEveryCallFails) {
  Provider empty(nullptr, std::make_shared<cacheDebugRecorder>());
  auto got = empty.ExtractByFile(kBg, "/lib/a.mkv", Probe(3000));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "media scraper is nil");
  EXPECT_EQ(empty.DiagnosePreSearchByFile(kBg, "/lib/a.mkv", {}).error().message(), "media scraper is nil");
  EXPECT_EQ(empty.GetPersonDetail(kBg, "287").error().message(), "media scraper is nil");
  // With no scraper there is nothing to clear, and the call has to return without crashing.
  empty.ClearCache();
}

// The outcome of Init is kept for the whole process: the first call reports the failure, and a
// second one with the same blank key succeeds. The test therefore relies on no earlier Init in the
// same process.
TEST(ProviderCallsTest, InitReportsOnlyTheFirstFailure) {
  util::Config config = util::GetDefaultConfig();
  config.TMDB.APIKey = "  ";
  auto first = Init(config);
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().message(), "tmdb api key is empty");
  EXPECT_TRUE(Init(config).has_value());
}

}  // namespace provider_calls_test_cc
}  // namespace
}  // namespace mediameta
