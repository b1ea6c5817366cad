/*
 * Feeds fixed inputs to the small steps around a match and compares their exact output, with no
 * provider or server involved. A path is parsed into a candidate, a search score decides whether
 * searching is worthwhile, and a refused match is turned into readable text. The later tests sort
 * TMDB errors by their wording and map a finished scrape result to the metadata that is
 * serialised. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "mediameta/metadata_mapping.h"
#include "mediameta/scraper/movie_search_scorer.h"
#include "mediameta/scraper/parse_result.h"
#include "mediameta/scraper/post_match_rejected.h"
#include "mediameta/scraper/quote.h"
#include "mediameta/scraper/tmdb_errors.h"

namespace mediameta::scraper {
namespace {
namespace pipeline_parts_test_cc {

// A film earns a search by its running time, which must exceed 1800 seconds: 1800 scores -2 and
// 1801 scores 5. An episode passes with no known duration, while a plain video or an unknown type
// is refused even at 9000 seconds.
TEST(MovieSearchScorerTest, OneReasonByTypeAndDuration) {
  using T = medianame::MediaType;
  struct Case {
    T type;
    int64_t duration;
    const char* reason;
    int score;
    bool search;
  } cases[] = {
      {T::kMovie, 1800, "medianame_movie_duration_unverified", -2, false},
      {T::kMovie, 1801, "medianame_movie_duration_verified", 5, true},
      {T::kMovie, 0, "medianame_movie_duration_unverified", -2, false},
      {T::kEpisode, 0, "medianame_type_episode", 5, true},
      {T::kVideo, 9000, "medianame_type_video", -10, false},
      {T::kUnknown, 9000, "medianame_type_unknown", -1, false},
  };
  for (const Case& c : cases) {
    // A threshold of 0 must act like 5, so both rounds expect the same result. Were 0 taken
    // literally, the Threshold check below would fail.
    for (int threshold : {5, 0}) {
      MovieSearchScoreResult got =
          MovieSearchScorer{threshold}.Score({.ParsedType = c.type, .Video = {.DurationSecond = c.duration}});
      // Comparing the whole vector also proves that one reason is given, not several that happen
      // to add up to the score.
      EXPECT_EQ(got.Reasons, (std::vector<ScoreReason>{{c.reason, c.score}})) << c.reason;
      EXPECT_EQ(got.Score, c.score);
      EXPECT_EQ(got.Threshold, 5);
      EXPECT_EQ(got.ShouldSearch, c.search) << c.reason;
    }
  }
}

TEST(ParseResultTest, FactsStrategyAndFileKey) {
  // The result has two layers: the outer one tells failure from success, the inner one tells
  // whether a title was found. Both have to be checked before the double dereference.
  auto parsed = prepareParseResult("/lib/Game.of.Thrones.S01E02.1080p.BluRay.x264-GRP.mkv", "");
  ASSERT_TRUE(parsed.has_value());
  ASSERT_TRUE(parsed->has_value());
  const parseResult& p = **parsed;
  EXPECT_EQ(p.candidate.Title, "Game of Thrones");
  EXPECT_EQ(p.candidate.Season, 1);
  EXPECT_EQ(p.candidate.Episode, 2);
  EXPECT_EQ(p.candidate.Resolution, "1080p");
  EXPECT_EQ(p.mediaType, medianame::MediaType::kEpisode);
  EXPECT_EQ(p.candidate.FileKey, buildFileKey("/lib/Game.of.Thrones.S01E02.1080p.BluRay.x264-GRP.mkv"));
  EXPECT_EQ(p.candidate.FileKey.size(), 16u);
  // The surrounding blanks and newline are trimmed before hashing, and the key is the first 16 hex
  // digits of the digest, which is why its size is 16.
  EXPECT_EQ(buildFileKey(" abc \n"), "a9993e364706816a");  // SHA-1 of "abc"

  // The parse path is parsed; the file key stays that of the real path.
  auto by_parse_path = prepareParseResult("/real/x.mkv", "Fight Club (1999).mkv");
  ASSERT_TRUE(by_parse_path.has_value() && by_parse_path->has_value());
  EXPECT_EQ((*by_parse_path)->candidate.Title, "Fight Club");
  EXPECT_EQ((*by_parse_path)->candidate.Year, 1999);
  EXPECT_EQ((*by_parse_path)->candidate.FileKey, buildFileKey("/real/x.mkv"));

  // A blank path and a name holding nothing but a resolution are not errors: the call succeeds and
  // the inner optional is empty.
  for (const char* none : {"   ", "/1080p.mkv"}) {
    auto empty = prepareParseResult(none, "");
    ASSERT_TRUE(empty.has_value()) << none;
    EXPECT_FALSE(empty->has_value()) << none;
  }

  // The episode is looked at before the season. With an episode, a season of 0 or below counts as
  // missing, so -2 and 3 give the seasonless strategy; a season without an episode searches for
  // the season, and neither means a film.
  struct Case {
    int64_t season, episode;
    const char* strategy;
  } strategies[] = {{1, 1, "tv_episode"},
                    {0, 3, "tv_episode_no_season"},
                    {-2, 3, "tv_episode_no_season"},
                    {2, 0, "tv_season"},
                    {0, 0, "movie"}};
  for (const Case& c : strategies) {
    EXPECT_EQ(resolveSearchStrategy({.Season = c.season, .Episode = c.episode}), c.strategy);
  }
}

TEST(QuoteTest, EscapesLikeGo) {
  EXPECT_EQ(quoteText("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(quoteText("流浪\t地球\n"), "\"流浪\\t地球\\n\"");
  // The byte 0xff is not valid UTF-8, so it is written as a byte escape, as are the control
  // characters 0x01 and 0x7f.
  EXPECT_EQ(quoteText(std::string("x\x01\x7f\xff", 4)), R"("x\x01\x7f\xff")");
  EXPECT_EQ(quoteText("a\u00a0b"), R"("a\u00a0b")");
  EXPECT_EQ(quoteTexts({}), "[]");
  // List items are separated by a space without a comma, as Go prints a slice of quoted strings.
  EXPECT_EQ(quoteTexts({"a b", "c"}), R"(["a b" "c"])");
}

TEST(PostMatchRejectedTest, Texts) {
  // The original title is left unset to show that it prints as an empty quoted string. The score
  // is printed as stored and not recomputed: the two reasons would add up to 14, not 24.
  CandidateScoreResult one{
      .Candidate = {.ID = "550", .Kind = "movie", .Rank = 0, .Title = "Fight \"Club\"", .ProductionYear = 1999},
      .Score = 24,
      .Reasons = {{"title_similarity", 24}, {"year_match", -10}}};
  EXPECT_EQ(formatCandidateScoreResult(&one),
            R"({id=550 kind=movie rank=0 title="Fight \"Club\"" original="" year=1999 score=24 )"
            R"(reasons=[title_similarity=+24, year_match=-10]})");
  EXPECT_EQ(formatCandidateScoreResult(nullptr), "<nil>");

  std::vector<CandidateScoreResult> five(5, CandidateScoreResult{.Candidate = {.ID = "1", .Kind = "tv"}});
  std::string list = formatCandidateScoreList(five, 3);
  // Five candidates with a limit of 3 leave 5 - 3 = 2 to be counted in the tail.
  EXPECT_TRUE(list.ends_with(" ... +2 more]")) << list;
  // A limit of 0 means no limit, so it gives the same text as a limit larger than the list.
  EXPECT_EQ(formatCandidateScoreList(five, 0), formatCandidateScoreList(five, 9));
  EXPECT_EQ(formatCandidateScoreList({}, 3), "[]");

  // No second-best candidate is set, so the text must show <nil> for it instead of dropping the
  // field.
  PostMatchRejectedError rejected{
      "tmdb movie post match rejected", "Fight", {.Threshold = 25, .MinGap = 6, .Best = one, .Ranked = {one}}};
  EXPECT_EQ(rejected.Error(), "tmdb movie post match rejected: search_title=\"Fight\" threshold=25 min_gap=6 best=" +
                                  formatCandidateScoreResult(&one) + " second=<nil> candidates=[" +
                                  formatCandidateScoreResult(&one) + "]");
  // Converting to the general error type must keep the identity, since callers test for the
  // sentinel and not for the text.
  EXPECT_TRUE(rejected.ToError().Is(kErrPostMatchRejected));
}

// The predicates read the message text. Not-found needs both a known TMDB request prefix and code
// 34: code 7 or a deadline behind the prefix fails, and so does code 34 without the prefix. The
// second row shows that letter case is ignored, and the prefix separates episodes from seasons.
TEST(TMDBErrorsTest, NotFoundByText) {
  struct Case {
    std::string text;
    bool not_found, episode, season;
  } cases[] = {
      {"tmdb tv episode get detail failed: code: 34 | success: false | message: missing", true, true, false},
      {"TMDB TV Season Get Detail Failed: Code: 34 | Success: False | message: x", true, false, true},
      {"tmdb tv episode get detail failed: code: 7 | success: false | message: bad key", false, false, false},
      {"tmdb tv episode get detail failed: context deadline exceeded", false, false, false},
      {"code: 34 | success: false | message: missing", false, false, false},
  };
  for (const Case& c : cases) {
    util::Error e(c.text);
    EXPECT_EQ(isTMDBRequestNotFoundError(&e), c.not_found) << c.text;
    EXPECT_EQ(isMissingTVEpisodeDetailError(&e), c.episode) << c.text;
    EXPECT_EQ(isMissingTVSeasonDetailError(&e), c.season) << c.text;
  }
  EXPECT_FALSE(isTMDBRequestNotFoundError(nullptr));
}

}  // namespace pipeline_parts_test_cc
}  // namespace
}  // namespace mediameta::scraper

namespace mediameta {
namespace {
namespace pipeline_parts_test_cc {

// The title is the last path component without its last extension, then trimmed. Hence
// "show.part1.mkv" keeps ".part1", a trailing slash is ignored, and ".mkv" is all extension and
// leaves nothing.
TEST(MetadataMappingTest, DisplayTitles) {
  struct Case {
    const char* path;
    const char* title;
  } cases[] = {{"/lib/ My Film .mkv", "My Film"},
               {"/lib/show.part1.mkv", "show.part1"},
               {"/lib/.mkv", ""},
               {"/lib/Film/", "Film"},
               {"", ""},
               {"///", ""},
               {"/lib/noext", "noext"}};
  for (const Case& c : cases) EXPECT_EQ(buildFileDisplayTitle(c.path), c.title) << c.path;
}

TEST(MetadataMappingTest, DecisionTraceAndKinds) {
  scraper::CandidateScoreResult r{.Candidate = {.ID = "1", .Rank = 2, .Title = "A"}, .Score = 30};
  scraper::MediaScrapeResult result{.SearchScore = 5, .SearchThreshold = 5, .ShouldSearch = true};
  result.PostMatch = scraper::PostMatchDecision{.Threshold = 25, .Best = r, .Ranked = {r, r, r, r}};
  // The kind says "video" but the payload is a film. The mapping keeps the film, makes up no video
  // part and reports the kind as "unknown".
  result.Metadata = model::Metadata{.Kind = "video", .Movie = model::MovieInfo{.Title = "A"}};
  Metadata m = mapProviderMetadata(result, "/x/a.mkv");
  EXPECT_EQ(m.Kind, "unknown");
  EXPECT_TRUE(m.Movie.has_value());
  EXPECT_FALSE(m.Video.has_value());
  ASSERT_TRUE(m.Decision->PostMatch.has_value());
  // With no second best set, the gap is the full best score of 30, even though Ranked holds four
  // equal entries.
  EXPECT_EQ(m.Decision->PostMatch->ScoreGap, 30);
  // Four ranked candidates go in, and the trace keeps three.
  EXPECT_EQ(m.Decision->PostMatch->Candidates.size(), 3u);
  util::Json j = m;
  // Empty fields such as the kind and the year are left out of the JSON, and the order of the keys
  // is part of the comparison.
  EXPECT_EQ(j["decision"]["postMatch"]["candidates"][0].dump(), R"({"id":"1","title":"A","score":30,"rank":2})");
  EXPECT_EQ(j["parse"].dump(), R"({"rawName":"/x/a.mkv"})");
}

}  // namespace pipeline_parts_test_cc
}  // namespace
}  // namespace mediameta
