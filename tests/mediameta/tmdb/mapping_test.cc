/*
 * Checks how decoded TMDB records become the model's film, series, season, episode, credits and
 * person data. The records are built by hand and passed straight to the mapping functions, so
 * nothing here needs a client. Series() supplies the shared parent record, and the season and
 * episode tests show which gaps are filled from it and which stay empty.
 */
#include "mediameta/tmdb/mapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace mediameta::tmdb {
namespace {
namespace mapping_test_cc {

// Returns a new record on each call, so a test can change its copy freely. The padded texts check
// trimming, and the two seasons give season 0 the id 30 with 5 episodes and season 1 the id 31
// with 10.
webapi::TVDetails Series() {
  webapi::TVDetails s;
  s.id = 1399;
  s.name = "Foo";
  s.original_name = " Foo Original ";
  s.overview = " Series overview ";
  s.first_air_date = "2011-04-17";
  s.last_air_date = "2019-05-19";
  // The 0 is skipped and 45 minutes become 2700 seconds.
  s.episode_run_time = {0, 45};
  s.poster_path = "/series.jpg";
  s.backdrop_path = "/backdrop.jpg";
  s.vote_average = 8.4f;
  s.vote_count = 100;
  s.popularity = 7.8f;
  s.seasons = {{"", 5, 30, "", "", "", 0, 0}, {"", 10, 31, "", "", "", 1, 0}};
  s.content_ratings = webapi::TVContentRatings{{{"US", "TV-MA"}, {"CN", "18"}}};
  return s;
}

TEST(MappingTest, SeriesLevel) {
  // CN picks the rating 18 although US is listed first.
  model::Metadata meta = mapTVMetadata(Series(), "CN");
  ASSERT_EQ(meta.Kind, "tv");
  ASSERT_TRUE(meta.TV.has_value());
  const model::TVInfo& tv = *meta.TV;
  EXPECT_EQ(tv.Level, "series");
  EXPECT_EQ(tv.OriginalTitle, "Foo Original");
  EXPECT_EQ(tv.DurationSecond, 2700);
  EXPECT_EQ(tv.ContentRating, "18");
  // The float 7.8f widened to double, not the double 7.8.
  EXPECT_EQ(tv.Popularity, 7.800000190734863);
  EXPECT_EQ(tv.TMDBID, "1399");
  EXPECT_EQ(tv.TMDBSeriesID, "1399");
  EXPECT_EQ(tv.ProductionYear, 2011);
  EXPECT_EQ(tv.ReleaseDate, "2011-04-17");
  EXPECT_EQ(tv.PosterURL, "https://image.tmdb.org/t/p/original/series.jpg");
  webapi::TVDetails no_runtime = Series();
  no_runtime.episode_run_time.clear();
  EXPECT_EQ(mapTVMetadata(no_runtime, "").TV->DurationSecond, 0);
}

// Runtimes are minutes; one whose seconds an int64 cannot hold (a broken
// answer) is no runtime at every level, and a normal one is kept.
TEST(MappingTest, RuntimeBeyondTheSecondsIsUnknown) {
  struct Case {
    int64_t minutes;
    int64_t seconds;
  };
  // In the last row the division comes first and drops the remainder, giving 9223372036854775800
  // seconds, the largest multiple of 60 that fits.
  const Case cases[] = {
      {95, 5700},
      {-6224521851487329396, 0},
      {std::numeric_limits<int64_t>::max(), 0},
      {std::numeric_limits<int64_t>::max() / 60, std::numeric_limits<int64_t>::max() / 60 * 60},
  };
  for (const Case& c : cases) {
    webapi::MovieDetails movie;
    movie.runtime = c.minutes;
    EXPECT_EQ(mapMovieMetadata(movie, "").Movie->DurationSecond, c.seconds) << c.minutes;
    webapi::TVDetails series = Series();
    series.episode_run_time = {c.minutes};
    // A series and a season choose their runtime from a list, so the negative row is checked for
    // the film and the episode alone.
    if (c.minutes > 0) {
      EXPECT_EQ(mapTVMetadata(series, "").TV->DurationSecond, c.seconds) << c.minutes;
    }
    webapi::TVEpisodeDetails episode;
    episode.runtime = c.minutes;
    // Series() has a runtime of 45 minutes, yet an unusable episode runtime gives 0: it is not
    // replaced by the series' value.
    EXPECT_EQ(mapTVEpisodeMetadata(Series(), episode, "").TV->DurationSecond, c.seconds) << c.minutes;
    webapi::TVSeasonDetails season;
    season.episodes = {episode};
    if (c.minutes > 0) {
      EXPECT_EQ(mapTVSeasonMetadata(Series(), season, "").TV->DurationSecond, c.seconds) << c.minutes;
    }
  }
}

TEST(MappingTest, SeasonLevelFallsBackToTheSeries) {
  // A season with little more than its id and number. Overview, date, vote and poster then come
  // from the series, and the episode count from the series' entry for season 1.
  webapi::TVSeasonDetails t;
  t.id = 31;
  t.season_number = 1;
  t.air_date = "";
  // Copies the info out, since the Metadata returned by the call is gone at the end of the
  // statement.
  model::TVInfo tv = *mapTVSeasonMetadata(Series(), t, "US").TV;
  EXPECT_EQ(tv.Level, "season");
  EXPECT_EQ(tv.Overview, "Series overview");
  EXPECT_EQ(tv.ReleaseDate, "2011-04-17");
  EXPECT_EQ(tv.ProductionYear, 2011);
  EXPECT_EQ(tv.SeasonEpisodeCount, 10);
  EXPECT_EQ(tv.VoteAverage, static_cast<double>(8.4f));
  EXPECT_EQ(tv.PosterURL, "https://image.tmdb.org/t/p/original/series.jpg");
  EXPECT_EQ(tv.ContentRating, "TV-MA");
  EXPECT_EQ(tv.TMDBSeasonID, "31");
  EXPECT_EQ(tv.TMDBID, "31");

  t.season_number = 0;
  // The series lists 5 episodes for season 0, but they are not used.
  EXPECT_EQ(mapTVSeasonMetadata(Series(), t, "").TV->SeasonEpisodeCount, 0);
  t.season_number = 2;
  t.overview = " Own ";
  t.air_date = "2012-04-01";
  t.poster_path = "/season.jpg";
  t.vote_average = 7.5f;
  // The first runtime is 0, so the second gives 50 * 60 = 3000 seconds. The count 2 comes from
  // this list, as the series has no season 2.
  t.episodes = {{"", 1, 1, "", "", 0, 2, "", 0, 0}, {"", 2, 2, "", "", 50, 2, "", 0, 0}};
  tv = *mapTVSeasonMetadata(Series(), t, "").TV;
  EXPECT_EQ(tv.Overview, "Own");
  EXPECT_EQ(tv.ProductionYear, 2012);
  EXPECT_EQ(tv.DurationSecond, 3000);
  EXPECT_EQ(tv.SeasonEpisodeCount, 2);
  // 7.5 is exact as a float, so no widened literal is needed here.
  EXPECT_EQ(tv.VoteAverage, 7.5);
  EXPECT_EQ(tv.PosterURL, "https://image.tmdb.org/t/p/original/season.jpg");
}

TEST(MappingTest, EpisodeLevel) {
  webapi::TVEpisodeDetails e;
  e.id = 63057;
  e.season_number = 1;
  e.episode_number = 5;
  e.runtime = 56;
  e.still_path = "/still.jpg";
  e.vote_average = 7.8f;
  model::TVInfo tv = *mapTVEpisodeMetadata(Series(), e, "CN").TV;
  // An episode without a name gets one from the series name and its padded numbers.
  EXPECT_EQ(tv.EpisodeTitle, "Foo S01E05");
  // The series does have an overview, but an episode does not borrow it. The release date is
  // borrowed.
  EXPECT_EQ(tv.Overview, "");
  EXPECT_EQ(tv.ReleaseDate, "2011-04-17");
  EXPECT_EQ(tv.DurationSecond, 3360);
  EXPECT_EQ(tv.SeasonEpisodeCount, 10);
  EXPECT_EQ(tv.TMDBSeasonID, "31");
  EXPECT_EQ(tv.TMDBEpisodeID, "63057");
  EXPECT_EQ(tv.VoteAverage, 7.800000190734863);
  // The still serves as the backdrop, while the poster remains the series' own.
  EXPECT_EQ(tv.BackdropURL, "https://image.tmdb.org/t/p/original/still.jpg");
  EXPECT_EQ(tv.PosterURL, "https://image.tmdb.org/t/p/original/series.jpg");

  // The series does not list season 3, so there is no season id or count, but the title can still
  // be built.
  e.season_number = 3;
  tv = *mapTVEpisodeMetadata(Series(), e, "").TV;
  EXPECT_EQ(tv.TMDBSeasonID, "");
  EXPECT_EQ(tv.SeasonEpisodeCount, 0);
  EXPECT_EQ(tv.EpisodeTitle, "Foo S03E05");
}

TEST(MappingTest, CreditsAndPerson) {
  webapi::TVEpisodeCredits credits;
  // Cast and guest star share the person id 1. Both entries are kept because their roles differ,
  // with the regular cast first.
  credits.cast = {{1, "c1", " A ", 1, "", " Role ", 0}};
  credits.guest_stars = {{1, "c2", "A", 1, "/p.jpg", "Guest", 5}};
  credits.crew = {{2, "c3", "B", 0, "", "Directing", " Director "}};
  model::CreditsInfo mapped = mapTVEpisodeCredits(credits);
  ASSERT_EQ(mapped.Cast.size(), 2u);
  EXPECT_EQ(mapped.Cast[0].Name, "A");
  EXPECT_EQ(mapped.Cast[0].Character, "Role");
  EXPECT_EQ(mapped.Cast[1].Character, "Guest");
  EXPECT_EQ(mapped.Cast[1].ProfileURL, "https://image.tmdb.org/t/p/original/p.jpg");
  ASSERT_EQ(mapped.Crew.size(), 1u);
  EXPECT_EQ(mapped.Crew[0].Job, "Director");

  webapi::PersonDetails p;
  p.id = 287;
  p.name = " Brad ";
  // The blank name is dropped and the duplicate stays.
  p.also_known_as = {" ", "X", "X"};
  p.popularity = 7.8f;
  model::PersonInfo person = mapPersonDetail(p);
  EXPECT_EQ(person.TMDBID, "287");
  EXPECT_EQ(person.Name, "Brad");
  // The record has no separate original name here, so the trimmed name is used for both.
  EXPECT_EQ(person.OriginalName, "Brad");
  EXPECT_EQ(person.AlsoKnownAs, (std::vector<std::string>{"X", "X"}));
  EXPECT_EQ(person.Popularity, 7.800000190734863);
}

}  // namespace mapping_test_cc
}  // namespace
}  // namespace mediameta::tmdb
