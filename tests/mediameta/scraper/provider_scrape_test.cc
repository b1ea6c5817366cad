/*
 * Runs whole files through the provider against a fake TMDB, from the path and the probed duration
 * to the final metadata. A file either becomes a matched film or episode, falls back to a plain
 * video named after itself, or ends in an error that allows a later retry. The tests steer this
 * through the context, which can carry a parse path, a requesting user or a folder count, and
 * through answers planted in the fake server. Many of them also inspect the requests received, to
 * prove which steps were skipped.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "mediameta/metacontext/directory_video.h"
#include "mediameta/metacontext/requesting_user.h"
#include "mediameta/parse_path.h"
#include "mediameta/scraper/parse_result.h"
#include "mediameta/scraper/provider_env.h"
#include "mediameta/tmdb/service_fault.h"
#include "support/background.h"

namespace mediameta {
namespace {
namespace provider_scrape_test_cc {

using testsupport::TMDBFailure;
using testsupport::TMDBMatch;

using testsupport::kBg;
const char kFilm[] = "/lib/Fight Club (1999).mkv";
// This is 8340 seconds, well above the 1800 a film must exceed before it is searched for.
constexpr int64_t kFilmSeconds = 139 * 60;

// Builds a search answer of one page with one result. TMDB names the title and date fields
// differently for films and series, so the keys follow the kind.
std::string SearchAnswer(const std::string& kind, int id, const std::string& title, const std::string& date) {
  const char* title_key = kind == "movie" ? "title" : "name";
  const char* date_key = kind == "movie" ? "release_date" : "first_air_date";
  util::Json result{{"id", id}, {title_key, title}, {date_key, date}, {"popularity", 1.0}, {"vote_count", 1}};
  return util::DumpJson(util::Json{{"page", 1}, {"total_pages", 1}, {"total_results", 1}, {"results", {result}}});
}

TEST(ProviderScrapeTest, FilmMatchedWithCreditsAndTrace) {
  ProviderEnv env;
  auto got = env.provider->ExtractByFile(kBg, kFilm, Probe(kFilmSeconds));
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->Kind, "movie");
  EXPECT_TRUE(got->Matched);
  EXPECT_EQ(got->Source, "tmdb");
  ASSERT_TRUE(got->Movie.has_value());
  EXPECT_EQ(got->Movie->TMDBID, "550");
  EXPECT_FALSE(got->Movie->Credits.Cast.empty());
  EXPECT_EQ(got->Parse.Title, "Fight Club");
  EXPECT_EQ(got->Parse.Year, 1999);
  EXPECT_EQ(got->Parse.RawName, kFilm);
  const PostMatchDecision& post = *got->Decision->PostMatch;
  EXPECT_TRUE(post.Accepted);
  EXPECT_EQ(post.CandidateID, "550");
  EXPECT_EQ(post.Threshold, 25);
  EXPECT_EQ(post.Candidates.size(), 2u);
  // The candidates are listed best first, so entry 1 is the runner-up and the gap is the best
  // score minus its score.
  EXPECT_EQ(post.ScoreGap, post.Score - post.Candidates[1].Score);
  EXPECT_EQ(got->Decision->PreSearch->Reasons[0].Name, "medianame_movie_duration_verified");
}

// A file that is not worth a search still succeeds, as a plain video. Exactly 1800 seconds is not
// enough for a film, and a missing probe counts the same; both score -2.
TEST(ProviderScrapeTest, UnmatchedFilesBecomePlainVideosWithoutRequests) {
  struct Case {
    const char* name;
    std::string path;
    int64_t seconds;
    const char* title;
    int64_t score;
    const char* raw_parse;
  } cases[] = {
      {"no title", "/1080p.mkv", 5000, "1080p", 0, R"({"rawName":"/1080p.mkv"})"},
      {"film of exactly 1800 s", kFilm, 1800, "Fight Club (1999)", -2, nullptr},
      {"film without probe", kFilm, 0, "Fight Club (1999)", -2, nullptr},
  };
  for (const Case& c : cases) {
    ProviderEnv env;
    auto got = env.provider->ExtractByFile(kBg, c.path, Probe(c.seconds));
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(got->Kind, "video") << c.name;
    EXPECT_EQ(got->Source, "file");
    EXPECT_FALSE(got->Matched);
    // The title comes from the file name without its extension and not from the parse, so "(1999)"
    // stays in it.
    EXPECT_EQ(got->Video->Title, c.title) << c.name;
    EXPECT_EQ(got->Video->OriginalTitle, c.title);
    EXPECT_EQ(got->Decision->PreSearch->Score, c.score) << c.name;
    EXPECT_FALSE(got->Decision->PreSearch->ShouldSearch);
    // No search took place, so there is no match decision at all, as opposed to one that was
    // refused.
    EXPECT_FALSE(got->Decision->PostMatch.has_value());
    if (c.raw_parse) {
      EXPECT_EQ(util::Json(got->Parse).dump(), c.raw_parse);
    }
    EXPECT_TRUE(env.fake.Requests().empty()) << c.name;
  }
}

// When TMDB has no such episode the file is still matched to the series. Episode 13 lies beyond
// season 1 and keeps the real season; season 5 does not exist, so the season number becomes -1.
// Both get made-up ids starting with "virtual:".
TEST(ProviderScrapeTest, EpisodesWithSeasonFallbacks) {
  struct Case {
    const char* name;
    const char* path;
    int64_t season, episode;
    bool episode_id;  // a real TMDB episode id
    const char* season_id;
    bool episode_fetched;
  } cases[] = {
      {"real episode", "/lib/Game of Thrones/Season 1/Game.of.Thrones.S01E02.1080p.BluRay.x264-GRP.mkv", 1, 2, true,
       nullptr, true},
      {"beyond the season: season as episode", "/lib/Game.of.Thrones.S01E13.mkv", 1, 13, false, nullptr, false},
      {"unknown season: virtual episode", "/lib/Game.of.Thrones.S05E02.mkv", -1, 2, false, "virtual:1399:unknown",
       true},
  };
  for (const Case& c : cases) {
    ProviderEnv env;
    auto got = env.provider->ExtractByFile(kBg, c.path, Probe(3000));
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message();
    ASSERT_EQ(got->Kind, "tv") << c.name;
    const model::TVInfo& tv = *got->TV;
    EXPECT_EQ(tv.Level, "episode") << c.name;
    EXPECT_EQ(tv.SeriesTitle, "Game of Thrones");
    EXPECT_EQ(tv.SeasonNumber, c.season) << c.name;
    EXPECT_EQ(tv.EpisodeNumber, c.episode) << c.name;
    // An episode title exists only where a real TMDB episode was found.
    EXPECT_EQ(!tv.EpisodeTitle.empty(), c.episode_id) << c.name;
    std::string key = scraper::buildFileKey(c.path);
    if (c.season_id) {
      EXPECT_EQ(tv.TMDBSeasonID, c.season_id);
      // The made-up id ends in the file key, so two files with the same series and episode number
      // still get different ids.
      EXPECT_EQ(tv.TMDBID, std::string(c.season_id) + ":e2:" + key);
      EXPECT_EQ(tv.TMDBEpisodeID, tv.TMDBID);
      EXPECT_EQ(tv.SeasonEpisodeCount, 0);
    } else if (!c.episode_id) {
      // The season standing in for the episode still gives it an id of its own.
      EXPECT_EQ(tv.TMDBID, "virtual:1399:s1:e13:" + key) << c.name;
      EXPECT_EQ(tv.TMDBEpisodeID, tv.TMDBID);
      // The season itself is real here, so its TMDB id is kept beside the made-up episode id.
      EXPECT_FALSE(tv.TMDBSeasonID.empty());
    }
    // The expected season of -1 is the outcome, not what was asked for: the request used the
    // parsed season 5, so the path is built with that number. Episode 13 must not be requested at
    // all.
    bool fetched = !env.fake
                        .Requests("/tv/1399/season/" + std::to_string(c.season < 0 ? 5 : c.season) + "/episode/" +
                                  std::to_string(c.episode))
                        .empty();
    EXPECT_EQ(fetched, c.episode_fetched) << c.name;
  }
}

TEST(ProviderScrapeTest, SeasonlessEpisodesResolvedFromSiblings) {
  ProviderEnv env;
  // The folder is listed in the home of the user the scrape runs for.
  setenv("ZEQ_MOVIE_HOME_ROOT", env.dir.path().c_str(), 1);
  // The folder below is u1's directory under the home root, so without this user the sibling files
  // would not be found.
  const util::Context as_user = metacontext::WithRequestingUser(kBg, "u1");
  std::string folder = env.dir.path() + "/u1/Game of Thrones";
  std::filesystem::create_directories(folder);
  for (int i = 1; i <= 20; ++i) std::ofstream(folder + "/Game of Thrones 第" + std::to_string(i) + "集.mkv") << "x";
  // Seasons of 10 and 8 episodes and files 1 to 20: an overflow of season 1.
  std::string path = folder + "/Game of Thrones 第15集.mkv";
  // The name gives an episode but no season. Counting across seasons, 15 would be season 2 episode
  // 5, but 20 files exceed the 10 + 8 = 18 known episodes, so it stays episode 15 of season 1 with
  // a made-up id.
  auto got = env.provider->ExtractByFile(as_user, path, Probe(3000));
  ASSERT_TRUE(got.has_value()) << got.error().message();
  ASSERT_EQ(got->Kind, "tv");
  EXPECT_EQ(got->TV->SeasonNumber, 1);
  EXPECT_EQ(got->TV->EpisodeNumber, 15);
  EXPECT_EQ(got->TV->TMDBID, "virtual:1399:s1:e15:" + scraper::buildFileKey(path));

  // This file is not written to disk, so the scrape must not need it to exist. "SP" marks a
  // special, which gets season -2 and the word "special" in its ids in place of a season number.
  std::string special = folder + "/Game of Thrones SP01.mkv";
  auto sp = env.provider->ExtractByFile(as_user, special, Probe(3000));
  ASSERT_TRUE(sp.has_value()) << sp.error().message();
  EXPECT_EQ(sp->TV->SeasonNumber, -2);
  EXPECT_EQ(sp->TV->TMDBSeasonID, "virtual:1399:special");
  EXPECT_TRUE(sp->TV->TMDBID.starts_with("virtual:1399:special:e1:")) << sp->TV->TMDBID;
}

TEST(ProviderScrapeTest, ParsePathFromContextWinsButFileKeyIsTheRealPath) {
  ProviderEnv env;
  // The blanks around the parse path must not disturb the parse. The real name "x.mkv" says
  // nothing about a series, so a "tv" result proves that the parse path was used.
  util::Context ctx = WithParsePath(kBg, " Game of Thrones/Season 1/Game.of.Thrones.S01E02.mkv ");
  auto got = env.provider->ExtractByFile(ctx, "/home/u/x.mkv", Probe(3000));
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->Kind, "tv");
  // The key and the raw name identify the stored file, so they must not change with the path used
  // for parsing.
  EXPECT_EQ(got->Parse.FileKey, scraper::buildFileKey("/home/u/x.mkv"));
  EXPECT_EQ(got->Parse.RawName, "/home/u/x.mkv");
}

TEST(ProviderScrapeTest, RejectionsAndFailuresByTitleOrder) {
  // Neither the title nor the year resembles the film searched for, so this answer is scored and
  // refused.
  const std::string poor = SearchAnswer("movie", 77, "Totally Different", "1950-01-01");
  // A refusal of TMDB, or an answer that cannot be used while TMDB as a
  // whole answers, ends the search whichever title meets it: the file is
  // to be tried again, not stored unmatched. A search answer that fails to
  // decode for that title alone lets the next title decide.
  struct Case {
    const char* name;
    const char* rejected_query;
    const char* failing_query;
    const char* failing_answer;  // none: TMDB answers `refusal`
    TMDBFailure refusal;
    const util::ErrorId* error;  // none: no error
  } cases[] = {
      {"rejection then refusal", "Fight Club", "搏击俱乐部", nullptr, TMDBFailure::kUnauthorized,
       &tmdb::kErrKeyRejected},
      {"refusal then rejection", "搏击俱乐部", "Fight Club", nullptr, TMDBFailure::kUnauthorized,
       &tmdb::kErrKeyRejected},
      {"unusable answer then rejection", "搏击俱乐部", "Fight Club", nullptr, TMDBFailure::kForbiddenHTML,
       &tmdb::kErrUnusableAnswer},
      {"undecodable answer then rejection", "搏击俱乐部", "Fight Club", R"({"results":"none"})",
       TMDBFailure::kUnauthorized, nullptr},
  };
  // The folder gives the second search title.
  util::Context ctx = WithParsePath(kBg, "搏击俱乐部/Fight Club (1999).mkv");
  for (const Case& c : cases) {
    ProviderEnv env;
    // Answers are planted per query text, so each title meets its own outcome. Swapping the two
    // queries between rows changes which title fails first.
    env.fake.SetJSON("/search/movie", poor, TMDBMatch{.query = c.rejected_query});
    if (c.failing_answer == nullptr) {
      env.fake.SetFailure("/search/movie", c.refusal, TMDBMatch{.query = c.failing_query});
    } else {
      env.fake.SetJSON("/search/movie", c.failing_answer, TMDBMatch{.query = c.failing_query});
    }
    auto got = env.provider->ExtractByFile(ctx, kFilm, Probe(kFilmSeconds));
    if (c.error != nullptr) {
      ASSERT_FALSE(got.has_value()) << c.name;
      // The message lists both search titles in the same order in all failing cases, even where
      // the first title met the failure.
      EXPECT_NE(got.error().message().find("fetch metadata failed after trying [\"Fight Club\" \"搏击俱乐部\"]: "),
                std::string::npos)
          << got.error().message();
      EXPECT_TRUE(got.error().Is(*c.error)) << got.error().message();
      // An unusable answer is told apart from a refused key, although both end the scrape with an
      // error.
      EXPECT_EQ(tmdb::IsAnswerFault(got.error()), c.error == &tmdb::kErrUnusableAnswer) << got.error().message();
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message();
    EXPECT_EQ(got->Kind, "video");
    EXPECT_FALSE(got->Matched);
    // The first title's answer could not be decoded, so this decision comes from the second title,
    // whose one candidate was refused.
    const PostMatchDecision& post = *got->Decision->PostMatch;
    EXPECT_FALSE(post.Accepted);
    EXPECT_EQ(post.CandidateID, "77");
    EXPECT_EQ(post.ScoreGap, post.Score);  // a single candidate
  }
}

TEST(ProviderScrapeTest, OneDeadlineBoundsTheWholeFile) {
  // The 300 milliseconds cover the file as a whole, not a single request.
  ProviderEnv env(300);
  // The fake server holds back its answer to film searches until Release, so the scrape can end
  // only through its deadline.
  env.fake.Hold("/search/movie");
  auto got = env.provider->ExtractByFile(kBg, kFilm, Probe(kFilmSeconds));
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().Is(util::kErrDeadlineExceeded)) << got.error().message();
  // One request shows that no retry was sent once the time was used up.
  EXPECT_EQ(env.fake.Requests("/search/movie").size(), 1u);

  // The diagnosis returns success where the scrape fails: the error is given as text, beside the
  // plain video the file falls back to.
  auto diagnosis = env.provider->DiagnoseByFile(kBg, kFilm, Probe(kFilmSeconds));
  ASSERT_TRUE(diagnosis.has_value());
  EXPECT_NE(diagnosis->Error.find("context deadline exceeded"), std::string::npos) << diagnosis->Error;
  EXPECT_EQ(diagnosis->Metadata.Kind, "video");
  EXPECT_FALSE(diagnosis->Metadata.Matched);
  // The held requests are let go before the server is torn down at the end of the scope.
  env.fake.Release("/search/movie");
}

// The count comes from the context, so no folder is needed. At 14 videos the alternative titles
// are not requested, at 15 they are, which pins the limit from both sides.
TEST(ProviderScrapeTest, FolderOfMoreThanFourteenVideosEnrichesSeries) {
  for (int count : {14, 15}) {
    ProviderEnv env;
    util::Context ctx = metacontext::WithDirectoryVideoContext(kBg, {.TotalVideoCount = count});
    auto got = env.provider->ExtractByFile(ctx, "/lib/Game.of.Thrones.S01E02.mkv", Probe(3000));
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(env.fake.Requests("/tv/1399/alternative_titles").empty(), count == 14) << count;
  }
}

TEST(ProviderScrapeTest, ConcurrentScrapesAgree) {
  ProviderEnv env;
  std::vector<std::thread> threads;
  // The vector has its full size before the threads start, and each thread writes its own element,
  // so no lock is needed.
  std::vector<std::string> ids(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      const char* path = i % 2 ? kFilm : "/lib/Game.of.Thrones.S01E02.mkv";
      auto got = env.provider->ExtractByFile(kBg, path, Probe(kFilmSeconds));
      // A failed scrape leaves the id empty, and the comparison after the join then reports it.
      if (got) ids[i] = got->Movie ? got->Movie->TMDBID : got->TV->TMDBSeriesID;
    });
  }
  // Joining first makes the ids complete before they are read and keeps env alive while threads
  // use it.
  for (auto& t : threads) t.join();
  // Odd indexes scraped the film, even ones the episode.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ids[i], i % 2 ? "550" : "1399") << i;
}

}  // namespace provider_scrape_test_cc
}  // namespace
}  // namespace mediameta
