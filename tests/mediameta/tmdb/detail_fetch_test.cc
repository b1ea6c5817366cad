/*
 * Runs the client's detail calls against a fake TMDB server and checks both the mapped answer and
 * the requests the fake recorded. A test makes its own TMDBEnv, so request counts start at zero
 * and no cached answer leaks in from another test. Within one test the order matters: a failure
 * has to be set before the call that should meet it, and a count covers the calls made so far.
 * Results are tested with ASSERT before they are dereferenced, since a failed one holds an error
 * and no value.
 */
#include <gtest/gtest.h>

#include "mediameta/tmdb/tmdb_env.h"
#include "support/background.h"

namespace mediameta::tmdb {
namespace {
namespace detail_fetch_test_cc {

using testsupport::kBg;
using testsupport::TMDBFailure;

// The same film is fetched twice, first bare and then with credits and another language. The
// options change which paths are requested and which region's rating is chosen.
TEST(DetailFetchTest, FilmWithAndWithoutCredits) {
  TMDBEnv env;
  auto plain = env.client.GetMovieInfo(kBg, "550");
  ASSERT_TRUE(plain.has_value()) << plain.error().message();
  ASSERT_EQ(plain->Kind, "movie");
  const model::MovieInfo& m = *plain->Movie;
  EXPECT_EQ(m.Title, "Fight Club");
  EXPECT_EQ(m.Overview.front(), 'A');
  EXPECT_EQ(m.Genres, (std::vector<std::string>{"Drama", "Thriller"}));
  EXPECT_EQ(m.Regions, (std::vector<std::string>{"DE", "US"}));
  EXPECT_EQ(m.Language, "en");
  EXPECT_EQ(m.ContentRating, "R");  // the CN certification is blank
  // TMDB gives runtimes in minutes and the model holds seconds, so 139 becomes 8340.
  EXPECT_EQ(m.DurationSecond, 139 * 60);
  EXPECT_EQ(m.ProductionYear, 1999);
  // The vote passes through a float before it is widened to double. The expected value has to take
  // the same route, because 8.433 written as a double is a different number.
  EXPECT_EQ(m.VoteAverage, static_cast<double>(8.433f));
  EXPECT_TRUE(m.Credits.Cast.empty());
  // This has to come before the second call, which does request the credits.
  EXPECT_TRUE(env.fake.Requests("/movie/550/credits").empty());

  // The padded id still reaches /movie/550, so it is trimmed before use. The DE in the language
  // tag selects the rating 18 where the default language gave R.
  auto full = env.client.GetMovieInfo(kBg, " 550 ", {WithCredits(), WithLanguage("de-DE")});
  ASSERT_TRUE(full.has_value()) << full.error().message();
  EXPECT_EQ(full->Movie->ContentRating, "18");
  ASSERT_EQ(full->Movie->Credits.Cast.size(), 2u);
  EXPECT_EQ(full->Movie->Credits.Cast[1].Character, "Tyler Durden");
  EXPECT_EQ(full->Movie->Credits.Cast[1].ProfileURL, "");
  EXPECT_EQ(full->Movie->Credits.Crew[0].Job, "Director");
  // The first call made no credits request, so index 0 belongs to this one.
  EXPECT_EQ(env.fake.Requests("/movie/550/credits")[0].query.at("language"), "de-DE");
}

// The error text starts with the step that failed. A JSON error body is then spelled out as code,
// success and message, while an HTML body cannot be decoded and the text says so.
TEST(DetailFetchTest, NotFoundAnswerIsWrapped) {
  TMDBEnv env;
  env.fake.SetFailure("/movie/550", TMDBFailure::kNotFound);
  auto movie = env.client.GetMovieInfo(kBg, "550");
  ASSERT_FALSE(movie.has_value());
  EXPECT_TRUE(movie.error().message().starts_with("tmdb movie get detail failed: "));
  EXPECT_NE(movie.error().message().find(
                "code: 34 | success: false | message: The resource you requested could not be found."),
            std::string::npos);

  // The failure sits on the credits path alone, and the prefix names that step rather than the
  // episode's details.
  env.fake.SetFailure("/tv/1399/season/1/episode/2/credits", TMDBFailure::kServerErrorHTML);
  auto episode = env.client.GetTVEpisodeInfo(kBg, "1399", 1, 2, {WithCredits()});
  ASSERT_FALSE(episode.has_value());
  EXPECT_TRUE(episode.error().message().starts_with("tmdb tv episode get credits failed: couldn't decode error"));
}

// Bad arguments, a client without setup and a cancelled context all have to fail before anything
// is sent. The request count at the end covers all of them together.
TEST(DetailFetchTest, ChecksFailBeforeAnyRequest) {
  TMDBEnv env;
  struct Case {
    std::string name;
    util::Error error;
    std::string message;
  };
  // Generic because the calls return results of different types. A call that wrongly succeeds
  // becomes "no error", which matches no expected message and so fails its row.
  auto err = [](auto result) { return result.has_value() ? util::Error("no error") : result.error(); };
  // A default-constructed client. Its rows mostly pass the id "bad" and still expect the setup
  // error, which shows that this check comes before the id is parsed.
  Client none;
  // The calls run while the array is built. The first row has both a bad id and season 0 and
  // expects the season message, so the number is checked before the id.
  Case cases[] = {
      {"season 0", err(env.client.GetTVSeasonInfo(kBg, "x", 0)), "invalid season number: 0"},
      {"episode season 0", err(env.client.GetTVEpisodeInfo(kBg, "1399", 0, 1)), "invalid season number: 0"},
      {"episode 0", err(env.client.GetTVEpisodeInfo(kBg, "1399", 1, 0)), "invalid episode number: 0"},
      {"count season 0", err(env.client.GetTVSeasonEpisodeCount(kBg, "1399", 0)), "invalid season number: 0"},
      {"episodes season 0", err(env.client.ListTVSeasonEpisodes(kBg, "1399", 0)), "invalid season number: 0"},
      {"movie id", err(env.client.GetMovieInfo(kBg, "42a")), "invalid movie tmdb id: 42a"},
      {"tv id", err(env.client.GetTVInfo(kBg, "-5")), "invalid tv tmdb id: -5"},
      {"seasons id", err(env.client.ListTVSeasons(kBg, "0")), "invalid tv tmdb id: 0"},
      {"person 0", err(env.client.GetPersonDetail(kBg, "0")), "invalid person tmdb id: 0"},
      {"person -3", err(env.client.GetPersonDetail(kBg, "-3")), "invalid person tmdb id: -3"},
      {"person abc", err(env.client.GetPersonDetail(kBg, "abc")), "invalid person tmdb id: abc"},
      {"no client movie", err(none.GetMovieInfo(kBg, "bad")), "tmdb client not initialized"},
      {"no client tv", err(none.GetTVInfo(kBg, "bad")), "tmdb client not initialized"},
      {"no client seasons", err(none.ListTVSeasons(kBg, "bad")), "tmdb client not initialized"},
      {"no client season", err(none.GetTVSeasonInfo(kBg, "1", 1)), "tmdb client not initialized"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.message(), c.message) << c.name;

  // The ids below are valid, which leaves the cancelled context as the reason to fail.
  auto [ctx, cancel] = util::WithCancel(kBg);
  cancel();
  EXPECT_TRUE(err(env.client.GetTVInfo(ctx, "1399")).Is(util::kErrCanceled));
  EXPECT_TRUE(err(env.client.GetTVSeasonInfo(ctx, "1399", 1)).Is(util::kErrCanceled));
  EXPECT_TRUE(env.fake.Requests().empty());
}

TEST(DetailFetchTest, SeasonAndEpisode) {
  TMDBEnv env;
  auto season = env.client.GetTVSeasonInfo(kBg, "1399", 1, {WithCredits()});
  ASSERT_TRUE(season.has_value()) << season.error().message();
  EXPECT_EQ(season->TV->Level, "season");
  // The season's own answer lists two episodes and that count wins. The episode fetched below
  // takes 10 from the series' season list instead.
  EXPECT_EQ(season->TV->SeasonEpisodeCount, 2);
  // The first episode of this season has runtime 0, which does not become the season's duration.
  EXPECT_EQ(season->TV->DurationSecond, 56 * 60);
  EXPECT_EQ(season->TV->ContentRating, "18");
  ASSERT_EQ(season->TV->Credits.Cast.size(), 1u);
  EXPECT_EQ(season->TV->Credits.Cast[0].OriginalName, "");
  EXPECT_EQ(season->TV->Credits.Cast[0].Popularity, 0);

  auto episode = env.client.GetTVEpisodeInfo(kBg, "1399", 1, 2, {WithCredits()});
  ASSERT_TRUE(episode.has_value()) << episode.error().message();
  const model::TVInfo& tv = *episode->TV;
  EXPECT_EQ(tv.Level, "episode");
  EXPECT_EQ(tv.EpisodeTitle, "The Kingsroad");
  EXPECT_EQ(tv.TMDBSeasonID, "3624");
  EXPECT_EQ(tv.SeasonEpisodeCount, 10);
  // This is 7.8 stored as a float and widened to double.
  EXPECT_EQ(tv.VoteAverage, 7.800000190734863);
  ASSERT_EQ(tv.Credits.Cast.size(), 2u);
  // Guest stars follow the regular cast in the same list.
  EXPECT_EQ(tv.Credits.Cast[1].Character, "Tyrion (guest)");
  // Season and episode both need the series record. The second call finds it in the cache, so one
  // request serves both.
  EXPECT_EQ(env.fake.Requests("/tv/1399").size(), 1u);
}

TEST(DetailFetchTest, SeasonListsAndCounts) {
  TMDBEnv env;
  auto seasons = env.client.ListTVSeasons(kBg, "1399");
  ASSERT_TRUE(seasons.has_value());
  ASSERT_EQ(seasons->size(), 3u);
  // Season 0 is kept in the list, although the calls that take a season number refuse 0.
  EXPECT_EQ((*seasons)[0].SeasonNumber, 0);
  EXPECT_EQ((*seasons)[0].EpisodeCount, 5);
  EXPECT_EQ(env.client.GetTVSeasonEpisodeCount(kBg, "1399", 2).value_or(-1), 8);
  // A season the series does not list is no error and counts 0. The fallback of -1 keeps that
  // apart from a failed call.
  EXPECT_EQ(env.client.GetTVSeasonEpisodeCount(kBg, "1399", 9).value_or(-1), 0);

  auto episodes = env.client.ListTVSeasonEpisodes(kBg, "1399", 1);
  ASSERT_TRUE(episodes.has_value());
  ASSERT_EQ(episodes->size(), 2u);
  EXPECT_EQ((*episodes)[0].StillURL, "https://image.tmdb.org/t/p/original/9hGF3WUkBf7cSjMg0cdMDHJkByd.jpg");
  EXPECT_EQ((*episodes)[0].Runtime, 0);
  const TVEpisodeSummary& second = (*episodes)[1];
  EXPECT_EQ(second.TMDBID, "63057");
  EXPECT_EQ(second.Title, "The Kingsroad");
  EXPECT_EQ(second.Overview, "The Lannisters plot.");
  EXPECT_EQ(second.AirDate, "2011-04-24");
  // An episode without a still gets an empty address, not the bare image host.
  EXPECT_EQ(second.StillURL, "");
  EXPECT_EQ(second.VoteAverage, 7.800000190734863);
}

TEST(DetailFetchTest, PersonDetail) {
  TMDBEnv env;
  auto person = env.client.GetPersonDetail(kBg, "287", {WithLanguage("en-US")});
  ASSERT_TRUE(person.has_value()) << person.error().message();
  EXPECT_EQ(person->Name, "Brad Pitt");
  // Repeated names are kept, in the order of the answer.
  EXPECT_EQ(person->AlsoKnownAs, (std::vector<std::string>{"Брэд Питт", "Brad Pitt", "Brad Pitt"}));
  EXPECT_EQ(person->Deathday, "");
  EXPECT_EQ(person->Homepage, "");
  EXPECT_EQ(env.fake.Requests("/person/287")[0].query.at("language"), "en-US");
}

}  // namespace detail_fetch_test_cc
}  // namespace
}  // namespace mediameta::tmdb
