/*
 * Pins the small rules that turn raw TMDB fields into model values: years, regions, ratings,
 * genres, languages, season ids and image addresses. The functions are called directly on
 * literals, with no client or server. The image host is the one rule that depends on outside
 * state, an environment variable.
 */
#include "mediameta/tmdb/mapping_rules.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "mediameta/tmdb/image_url.h"

namespace mediameta::tmdb {
namespace {
namespace mapping_rules_test_cc {

TEST(MappingRulesTest, YearsFromDates) {
  struct Case {
    const char* date;
    // The first four characters have to parse as a number. "+201-1" therefore gives 201, while a
    // leading space or a text shorter than four gives 0.
    int64_t year;
  } cases[] = {{"2019-10-02", 2019}, {"", 0}, {"201", 0}, {"abcd-01-01", 0}, {" 2019-10-02", 0}, {"+201-1", 201}};
  for (const Case& c : cases) EXPECT_EQ(parseYearFromDate(c.date), c.year) << c.date;
}

TEST(MappingRulesTest, RegionOfALanguageTag) {
  struct Case {
    const char* tag;
    // The region is not always the second part: "zh-Hant-TW" gives TW, and the script Hant alone
    // gives none.
    const char* region;
  } cases[] = {{"zh-CN", "CN"}, {"en-us", "US"}, {"zh-Hant-TW", "TW"}, {"zh", ""}, {"es-419", "419"},
               {"zh-Hant", ""}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(parseCountryFromLanguage(c.tag), c.region) << c.tag;
}

TEST(MappingRulesTest, PreferredRating) {
  // The wanted region comes first, then US, then GB, then the first entry. CN is listed twice and
  // the earlier 18 wins over X.
  std::vector<ratingEntry> entries = {{"DE", "16"}, {"GB", "15"}, {"CN", "18"}, {"US", "R"}, {"CN", "X"}};
  EXPECT_EQ(selectPreferredRating(entries, " cn "), "18");
  EXPECT_EQ(selectPreferredRating(entries, "FR"), "R");
  EXPECT_EQ(selectPreferredRating(entries, ""), "R");
  EXPECT_EQ(selectPreferredRating({{"DE", "16"}, {"HK", "III"}, {"GB", "15"}}, "TW"), "15");
  EXPECT_EQ(selectPreferredRating({{"DE", "16"}, {"FR", "12"}}, "CN"), "16");
  EXPECT_EQ(selectPreferredRating({}, "CN"), "");

  webapi::MovieDetails movie;
  EXPECT_EQ(pickContentRating(movie, "CN"), "");
  // Blank certifications are skipped rather than chosen. The CN one is blank, so the choice moves
  // to " us", whose second release holds the first usable value.
  movie.release_dates = webapi::MovieReleaseDates{
      {{"cn", {{" ", "", "2000-01-01", 3}}}, {" us", {{"", "", "", 3}, {" PG-13 ", "", "", 3}}}}};
  EXPECT_EQ(pickContentRating(movie, "CN"), "PG-13");

  webapi::TVDetails series;
  series.content_ratings = webapi::TVContentRatings{{{"US", "TV-MA"}, {"cn", " 18 "}, {"GB", " "}}};
  EXPECT_EQ(pickTVContentRating(series, "CN"), "18");
  // GB is asked for but blank, so the US rating is used.
  EXPECT_EQ(pickTVContentRating(series, "GB"), "TV-MA");
}

TEST(MappingRulesTest, GenresRegionsAndLanguages) {
  // Names joined by a spaced ampersand are dropped, while "R&B" stays. Duplicate genres are kept,
  // unlike the region codes below, which are also upper-cased.
  EXPECT_EQ(
      pickGenreNames(
          {{1, "Action & Adventure"}, {2, " Drama "}, {3, "Sci-Fi & Fantasy"}, {4, "  "}, {5, "R&B"}, {6, "Drama"}}),
      (std::vector<std::string>{"Drama", "R&B", "Drama"}));
  EXPECT_TRUE(pickGenreNames({{1, "War & Politics"}}).empty());
  EXPECT_EQ(pickRegionCodes({{"us", ""}, {" gb", ""}}, {"US", "JP", " "}),
            (std::vector<std::string>{"US", "GB", "JP"}));

  webapi::MovieDetails movie;
  // "xyz" is passed over and "en-US" is cut to its language. Once the original language is set, it
  // takes precedence.
  movie.spoken_languages = {{"xyz", ""}, {"en-US", ""}};
  EXPECT_EQ(pickLanguage(movie), "en");
  movie.original_language = "zh-CN";
  EXPECT_EQ(pickLanguage(movie), "zh");
  webapi::TVDetails series;
  series.languages = {"fra", "en"};
  EXPECT_EQ(pickTVLanguage(series), "");
  series.original_language = "ja";
  EXPECT_EQ(pickTVLanguage(series), "ja");
}

TEST(MappingRulesTest, SeasonIdsAndImageAddresses) {
  webapi::TVDetails series;
  // Season 1 appears twice, first with id 0, which counts as missing, so 31 is found. Season 0
  // gives nothing although it has id 30.
  series.seasons = {{"", 5, 30, "", "", "", 0, 0}, {"", 10, 0, "", "", "", 1, 0}, {"", 10, 31, "", "", "", 1, 0}};
  EXPECT_EQ(findSeasonIDByNumber(series, 1), "31");
  EXPECT_EQ(findSeasonIDByNumber(series, 0), "");
  EXPECT_EQ(findSeasonIDByNumber(series, 2), "");

  // The host is looked up when an address is built, so a value left in the environment would
  // change the default case. It is removed again at the end for later tests.
  unsetenv("ZEQ_MOVIE_TMDB_IMAGE_HOST");
  EXPECT_EQ(imageURL("/abc.jpg"), "https://image.tmdb.org/t/p/original/abc.jpg");
  EXPECT_EQ(imageURL("   "), "");
  EXPECT_EQ(imageURL(""), "");
  setenv("ZEQ_MOVIE_TMDB_IMAGE_HOST", "http://127.0.0.1:9", 1);
  EXPECT_EQ(imageURL("/abc.jpg"), "http://127.0.0.1:9/t/p/original/abc.jpg");
  unsetenv("ZEQ_MOVIE_TMDB_IMAGE_HOST");
}

}  // namespace mapping_rules_test_cc
}  // namespace
}  // namespace mediameta::tmdb
