/*
 * Walks the route from search through enrichment to the detail calls, with the ids of the enriched
 * candidates feeding the later fetches. Both rounds share one TMDBEnv, and with it the cache and
 * the fake server's request log.
 */
#include <gtest/gtest.h>

#include "mediameta/tmdb/tmdb_env.h"
#include "support/background.h"

namespace mediameta::tmdb {
namespace {
namespace end_to_end_test_cc {

using testsupport::kBg;

// Each kind searched, enriched and fetched with credits twice against one
// cache folder: the second round is answered without any request.
TEST(TMDBEndToEndTest, SecondRoundComesFromTheCache) {
  TMDBEnv env;
  for (int round = 0; round < 2; ++round) {
    // The log grows over both rounds, so a round's own requests are the difference from this mark.
    size_t before = env.fake.Requests().size();

    auto films = env.client.SearchMovieCandidates(kBg, "Fight Club", 1999);
    ASSERT_TRUE(films.has_value()) << films.error().message();
    auto films_enriched = env.client.EnrichSearchCandidates(kBg, {films->front()});
    ASSERT_TRUE(films_enriched.has_value()) << films_enriched.error().message();
    auto film = env.client.GetMovieInfo(kBg, films_enriched->front().ID, {WithCredits()});
    ASSERT_TRUE(film.has_value()) << film.error().message();
    EXPECT_EQ(film->Movie->Credits.Cast.size(), 2u);

    auto series = env.client.SearchTVCandidates(kBg, "Game of Thrones", 0);
    ASSERT_TRUE(series.has_value()) << series.error().message();
    auto series_enriched = env.client.EnrichSearchCandidates(kBg, {series->front()});
    ASSERT_TRUE(series_enriched.has_value()) << series_enriched.error().message();
    EXPECT_EQ(series_enriched->front().SeasonEpisodeCount, 10);
    // Refers into series_enriched, which has to stay alive and unchanged until the last fetch that
    // uses the id.
    const std::string& id = series_enriched->front().ID;
    ASSERT_TRUE(env.client.GetTVInfo(kBg, id, {WithCredits()}).has_value());
    ASSERT_TRUE(env.client.GetTVSeasonInfo(kBg, id, 1, {WithCredits()}).has_value());
    auto episode = env.client.GetTVEpisodeInfo(kBg, id, 1, 2, {WithCredits()});
    ASSERT_TRUE(episode.has_value()) << episode.error().message();
    EXPECT_EQ(episode->TV->SeriesTitle, "Game of Thrones");
    ASSERT_TRUE(env.client.GetPersonDetail(kBg, "287").has_value());

    size_t made = env.fake.Requests().size() - before;
    if (round == 0) {
      // Without this lower bound, a first round that sent nothing would make the zero of the
      // second round meaningless.
      EXPECT_GT(made, 10u);
    } else {
      EXPECT_EQ(made, 0u);
    }
  }
}

}  // namespace end_to_end_test_cc
}  // namespace
}  // namespace mediameta::tmdb
