/*
 * Checks how search candidates are filled in with runtime, release years, episode count and
 * alternative titles. Most tests go through EnrichSearchCandidates with a fake server behind it,
 * and the last one calls the merging helpers directly with hand-made records. Results are compared
 * by position, so the output has to keep the order and length of the input.
 */
#include "mediameta/tmdb/enrichment.h"

#include <gtest/gtest.h>

#include "mediameta/tmdb/tmdb_env.h"
#include "support/background.h"

namespace mediameta::tmdb {
namespace {
namespace enrichment_test_cc {

using testsupport::kBg;
using testsupport::TMDBFailure;

// Sets the fields enrichment reads to pick a request and to drop titles already known; the others
// keep their defaults.
SearchCandidate Candidate(std::string id, std::string kind, std::string title = "", std::string original = "") {
  SearchCandidate c;
  c.ID = std::move(id);
  c.Kind = std::move(kind);
  c.Title = std::move(title);
  c.OriginalTitle = std::move(original);
  return c;
}

TEST(EnrichmentTest, FilmAndSeries) {
  TMDBEnv env;
  SearchCandidate film = Candidate(" 550 ", "movie", "Fight Club", "Fight Club");
  SearchCandidate series = Candidate("1399", "tv", "Game of Thrones", "Game of Thrones");
  // This kind is neither movie nor tv. It comes back unchanged in its place instead of being
  // dropped or failing the call.
  SearchCandidate other = Candidate("7", "video", "Clip");
  auto enriched = env.client.EnrichSearchCandidates(kBg, {film, series, other});
  ASSERT_TRUE(enriched.has_value()) << enriched.error().message();
  ASSERT_EQ(enriched->size(), 3u);
  const SearchCandidate& f = (*enriched)[0];
  // The id is trimmed for the request, but the candidate keeps it as it was given.
  EXPECT_EQ(f.ID, " 550 ");
  EXPECT_EQ(f.DurationSecond, 139 * 60);
  // The candidate brought no years, so these come from the film's release dates.
  EXPECT_EQ(f.ReleaseYears, (std::vector<int64_t>{1999, 2000, 2022}));
  EXPECT_EQ(f.AltTitles, (std::vector<std::string>{"搏击俱乐部", "鬥陣俱樂部"}));
  const SearchCandidate& s = (*enriched)[1];
  EXPECT_EQ(s.SeasonEpisodeCount, 10);
  EXPECT_EQ(s.AltTitles, (std::vector<std::string>{"权力的游戏", "GOT", "冰與火之歌：權力遊戲"}));
  EXPECT_EQ((*enriched)[2].Title, "Clip");
  EXPECT_TRUE((*enriched)[2].AltTitles.empty());

  // A second enrichment is served from the cache.
  size_t before = env.fake.Requests().size();
  ASSERT_TRUE(env.client.EnrichSearchCandidates(kBg, {film, series}).has_value());
  EXPECT_EQ(env.fake.Requests().size(), before);
}

// A film's runtime follows the mapping's rule: seconds an int64 cannot
// hold come of a broken answer and count as unknown.
TEST(EnrichmentTest, RuntimeBeyondTheSecondsIsUnknown) {
  struct Case {
    std::string minutes;
    int64_t seconds;
  };
  // The last row is the largest int64 divided by 60, the highest minute count whose seconds still
  // fit. The largest int64 itself, times 60 and wrapped to 64 bits, would give -60.
  const Case cases[] = {
      {"95", 95 * 60},
      {"9223372036854775807", 0},
      {"-6224521851487329396", 0},
      {"153722867280912930", 153722867280912930 * 60},
  };
  for (const Case& c : cases) {
    // A new environment for each row, since the cache would otherwise answer with the previous
    // row's film.
    TMDBEnv env;
    env.fake.SetJSON("/movie/550", R"({"id":550,"title":"Fight Club","runtime":)" + c.minutes + "}");
    auto enriched = env.client.EnrichSearchCandidates(kBg, {Candidate("550", "movie", "Fight Club")});
    ASSERT_TRUE(enriched.has_value()) << c.minutes << ": " << enriched.error().message();
    EXPECT_EQ((*enriched)[0].DurationSecond, c.seconds) << c.minutes;
  }
}

TEST(EnrichmentTest, FirstErrorEndsTheCall) {
  TMDBEnv env;
  // The valid first candidate does not rescue the call: the result is the error alone, with no
  // partial list.
  auto bad = env.client.EnrichSearchCandidates(kBg, {Candidate("550", "movie"), Candidate("abc", "movie")});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "invalid movie tmdb id: abc");

  // Set before the call, so that the series fails at its translations after two good films.
  env.fake.SetFailure("/tv/1399/translations", TMDBFailure::kNotFound);
  auto failed = env.client.EnrichSearchCandidates(
      kBg, {Candidate("550", "movie"), Candidate("550", "movie"), Candidate("1399", "tv")});
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().message().starts_with("tmdb tv get translations failed: code: 34"));

  auto empty = env.client.EnrichSearchCandidates(kBg, {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  // An empty list succeeds, yet a cancelled context is still reported for it.
  auto [ctx, cancel] = util::WithCancel(kBg);
  cancel();
  auto done = env.client.EnrichSearchCandidates(ctx, {});
  ASSERT_FALSE(done.has_value());
  EXPECT_TRUE(done.error().Is(util::kErrCanceled));
}

// Season 0 holds specials and never supplies the count, even when listed first. A season 1 with no
// episodes is passed over for the 8 of season 2, and a series with nothing but specials gets 0.
TEST(EnrichmentTest, RegularSeasonEpisodeCount) {
  struct Case {
    const char* seasons;
    int64_t count;
  } cases[] = {
      {R"([{"season_number":0,"episode_count":5},{"season_number":1,"episode_count":10},{"season_number":2,"episode_count":8}])",
       10},
      {R"([{"season_number":2,"episode_count":8},{"season_number":1,"episode_count":0}])", 8},
      {R"([{"season_number":0,"episode_count":5}])", 0},
  };
  for (const Case& c : cases) {
    TMDBEnv env;
    env.fake.SetJSON("/tv/1399", std::string(R"({"id":1399,"seasons":)") + c.seasons + "}");
    auto enriched = env.client.EnrichSearchCandidates(kBg, {Candidate("1399", "tv")});
    ASSERT_TRUE(enriched.has_value()) << enriched.error().message();
    EXPECT_EQ((*enriched)[0].SeasonEpisodeCount, c.count) << c.seasons;
  }
}

TEST(EnrichmentTest, YearsAndTitleMerging) {
  webapi::MovieDetails movie;
  // Without release dates, or without a film at all, the years come back untouched, zero and
  // duplicate included.
  EXPECT_EQ(appendMovieReleaseYears({2019, 0, 2019}, &movie), (std::vector<int64_t>{2019, 0, 2019}));
  EXPECT_EQ(appendMovieReleaseYears({5}, nullptr), std::vector<int64_t>{5});
  movie.release_dates = webapi::MovieReleaseDates{
      {{"US", {{"", "", " 2019-05-01", 3}, {"", "", "2020-01-01T00:00:00.000Z", 3}}}, {"CN", {{"", "", "", 3}}}}};
  // With dates present the list is cleaned as well: the 0 and the second 2019 go, the padded "
  // 2019-05-01" adds nothing new, 2020 is added and the empty date is ignored.
  EXPECT_EQ(appendMovieReleaseYears({2019, 0, 2019}, &movie), (std::vector<int64_t>{2019, 2020}));

  SearchCandidate c = Candidate("1", "movie", "Foo", "foo");
  c.AltTitles = {"Old"};
  // Titles are trimmed and compared without regard to case. "FOO" equals the candidate's own
  // title, "bar" repeats "Bar", and the blank is dropped. The earlier "Old" is not carried over.
  EXPECT_EQ(mergeCandidateTitles({"FOO", " Bar ", "bar", ""}, c), std::vector<std::string>{"Bar"});
}

}  // namespace enrichment_test_cc
}  // namespace
}  // namespace mediameta::tmdb
