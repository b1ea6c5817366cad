/*
 * Checks parsing from a path string to the finished result, mostly with tables of paths and
 * expected fields. Table rows go through ParseAt2026, which fixes the clock, so that year limits
 * do not move with the day of the run; the tests of errors, the clock, traces and threads call the
 * parser directly. Titles and Describe flatten results into strings, so one comparison covers
 * order, count and content.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "medianame/parser.h"
#include "medianame/wordlists.h"
#include "parse_fixture.h"

namespace medianame {
namespace {
namespace parse_test_cc {

using testing::ParseAt2026;

std::string Titles(const std::vector<std::string>& titles) {
  std::string out;
  for (const std::string& t : titles) out += (out.empty() ? "" : " | ") + t;
  return out;
}

std::string TopCandidate(const Result& r) { return r.Candidates.empty() ? "" : r.Candidates.front().Value; }

TEST(ParseTest, BlankInputIsAnError) {
  // Only blanks count as empty input: the path "/" does parse, as unknown with confidence 0.1, in
  // the Examples test.
  for (std::string_view path : {"", "  ", " \t "}) {
    util::Result<Result> r = Parse(path);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().Is(kErrEmptyInput));
    EXPECT_EQ(r.error().message(), "empty input");
  }
}

TEST(ParseTest, Examples) {
  struct Case {
    std::string path;
    std::string type;
    double confidence;
    // Zero means none was found. SP03 gives the special season -2 with episode 3, and episode_end
    // is set only for a span: S01E01-E03 gives 1 and 3.
    int year, season, episode, episode_end;
    std::string top;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"/", "unknown", 0.1, 0, 0, 0, 0, "", "decide.unknown"},
      {"Show.S01E02.mkv", "episode", 0.9, 0, 1, 2, 0, "Show", "decide.episode_file_strong"},
      {"Movie.2019.1080p.WEB-DL.x264.AAC-GROUP.mkv", "movie", 0.82, 2019, 0, 0, 0, "Movie", "decide.movie_year"},
      {"Season 2/05.mkv", "episode", 0.72, 0, 2, 5, 0, "", "decide.episode_compose"},
      {"Show.SP03.mkv", "episode", 0.9, 0, -2, 3, 0, "Show", "decide.special_episode"},
      {"Network/Show.OP.mkv", "video", 0.55, 0, 0, 0, 0, "Show", "decide.special_video_exception"},
      {"某剧2/EP05.mkv", "episode", 0.9, 0, 2, 5, 0, "某剧", "decide.episode_file_strong"},
      {"Title.CC.mkv", "movie", 0.38, 0, 0, 0, 0, "Title", "decide.weak_title_movie"},
      {"01-12/05.mkv", "episode", 0.72, 0, 0, 5, 0, "", "decide.episode_compose"},
      {"Show.S01E01-E03.mkv", "episode", 0.9, 0, 1, 1, 3, "Show", "decide.episode_file_strong"},
      {"某剧 05 1080p.mkv", "episode", 0.68, 0, 0, 5, 0, "某剧", "decide.episode_compose"},
      {"Show/05 1080p.mkv", "episode", 0.72, 0, 0, 5, 0, "Show", "decide.episode_compose"},
      {"The.Matrix.1999.1080p.BluRay.x264.mkv", "movie", 0.82, 1999, 0, 0, 0, "The Matrix", "decide.movie_year"},
  };
  for (const Case& c : cases) {
    Result r = ParseAt2026(c.path);
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MediaTypeName(r.Type), c.type);
    EXPECT_DOUBLE_EQ(r.Confidence, c.confidence);
    EXPECT_EQ(r.Year, c.year);
    EXPECT_EQ(r.Season, c.season);
    EXPECT_EQ(r.Episode, c.episode);
    EXPECT_EQ(r.EpisodeEnd, c.episode_end);
    EXPECT_EQ(TopCandidate(r), c.top);
    // A wrong count ends the whole test, not just this row, because the next line indexes the
    // first reason.
    ASSERT_EQ(r.Reasons.size(), 1u);
    EXPECT_EQ(r.Reasons[0].Rule, c.reason);
    EXPECT_TRUE(r.Warnings.empty());
  }
}

TEST(ParseTest, SearchTitles) {
  struct Case {
    std::string path;
    std::string titles;
  };
  // A name in two scripts gives the CJK part, the Latin part and then the whole, in that order;
  // 七龙珠 also gives the shorter 龙珠.
  const std::vector<Case> cases = {
      {"流浪地球 The Wandering Earth 2019.mkv", "流浪地球 | The Wandering Earth | 流浪地球 The Wandering Earth"},
      {"七龙珠.mkv", "七龙珠 | 龙珠"},
      {"Title.CC.mkv", "Title"},
      {"/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Titles(ParseAt2026(c.path).SearchTitles), c.titles) << c.path;
}

TEST(ParseTest, IssueExamplesEndToEnd) {
  struct Case {
    std::string path;
    std::string top;
    int episode;
    double confidence;
  };
  // Not every number beside a title is an episode: 01 英雄 below the folder 英雄 keeps episode 0 at
  // confidence 0.38, while 05Finale below Show gives 5.
  const std::vector<Case> cases = {
      {"[某剧][12][2020.01.15].mp4", "某剧", 12, 0.9},
      {"[SubGrp] 某剧 - 05 [1080p].mkv", "某剧", 5, 0.9},
      {"Show/Show 05Finale.mkv", "Show", 5, 0.72},
      {"英雄/01 英雄.mkv", "英雄", 0, 0.38},
      {"[ANi][某部动画片名][1080p].mkv", "某部动画片名", 0, 0.62},
      {"某剧 全集/EP05.mkv", "某剧", 5, 0.9},
  };
  for (const Case& c : cases) {
    Result r = ParseAt2026(c.path);
    EXPECT_EQ(TopCandidate(r), c.top) << c.path;
    EXPECT_EQ(r.Episode, c.episode) << c.path;
    EXPECT_DOUBLE_EQ(r.Confidence, c.confidence) << c.path;
  }
}

TEST(ParseTest, OptionsReachRulesAndPostProcessing) {
  // With the default noise words the site label drops out of the title; once the list is cleared
  // it stays, which shows that the option reaches the rules.
  std::string path = "Movie." + std::string(kSiteLabels[0]) + ".2019.mkv";
  EXPECT_EQ(Titles(ParseAt2026(path).SearchTitles), "Movie");
  Result plain = ParseAt2026(path, {[](Options& o) { o.NoiseWords.clear(); }});
  EXPECT_EQ(Titles(plain.SearchTitles), "Movie " + std::string(kSiteLabels[0]));
  Result aliased = ParseAt2026("Hero.2002.mkv", {[](Options& o) { o.AliasMap["Hero"] = {"英雄"}; }});
  EXPECT_EQ(Titles(aliased.SearchTitles), "Hero | 英雄");
}

TEST(ParseTest, CurrentYearComesFromTheClock) {
  auto at = [](int year) {
    return [year](Options& o) {
      // tm_year counts from 1900 and tm_mon from 0, so this is 1 June at local midnight. A date in
      // mid-year keeps the same year in any time zone.
      std::tm tm{};
      tm.tm_year = year - 1900;
      tm.tm_mon = 5;
      tm.tm_mday = 1;
      o.Now = [t = std::mktime(&tm)] { return std::chrono::system_clock::from_time_t(t); };
    };
  };
  EXPECT_EQ(Parse("Film.2027.mkv", {at(2026)})->Year, 2027);
  // Three years ahead of the clock is refused and leaves the year 0; with the clock at 2027 the
  // same 2029 is two years ahead and accepted.
  EXPECT_EQ(Parse("Film.2029.mkv", {at(2026)})->Year, 0);
  EXPECT_EQ(Parse("Film.2029.mkv", {at(2027)})->Year, 2029);
}

TEST(ParseTest, Trace) {
  util::Result<TracedResult> traced = NewParser().ParseWithTrace("  Show/Show.S01E02.mkv  ");
  ASSERT_TRUE(traced.has_value());
  const Trace& t = traced->trace;
  EXPECT_EQ(t.Input, "  Show/Show.S01E02.mkv  ");
  ASSERT_EQ(t.Segments.size(), 2u);
  EXPECT_EQ(t.Segments[0].Raw, "Show");
  EXPECT_TRUE(t.Segments[1].IsFile);
  EXPECT_FALSE(t.Segments[1].Evidence.empty());
  EXPECT_FALSE(t.Segments[1].MatchedRules.empty());
  ASSERT_FALSE(t.Candidates.empty());
  EXPECT_EQ(t.Candidates[0].Rule, "candidate.compose_refined_file_title");
  ASSERT_EQ(t.DecisionReasons.size(), 1u);
  EXPECT_EQ(t.DecisionReasons[0].Rule, traced->result.Reasons[0].Rule);
}

TEST(ParseTest, InvalidUtf8IsReplacedForTheStagesOnly) {
  // The escape ends before the o, which is no hexadecimal digit, so this is one invalid byte. It
  // becomes U+FFFD in the segment, and S01E02 is still read.
  const std::string path = "Sh\xffow.S01E02.mkv";
  util::Result<TracedResult> traced = NewParser().ParseWithTrace(path);
  ASSERT_TRUE(traced.has_value());
  EXPECT_EQ(traced->trace.Input, path);
  EXPECT_EQ(traced->trace.Segments[0].Raw, "Sh\uFFFDow.S01E02.mkv");
  EXPECT_EQ(traced->result.Episode, 2);
}

std::string Describe(const Result& r) {
  // Only fields written into this string take part in the thread comparison; one left out can
  // differ without failing it.
  std::string out = std::string(MediaTypeName(r.Type)) + " " + std::to_string(r.Confidence) + " y" +
                    std::to_string(r.Year) + " s" + std::to_string(r.Season) + " e" + std::to_string(r.Episode) + "-" +
                    std::to_string(r.EpisodeEnd) + " [" + r.EpisodeTitle + "] " + r.SpecialKind +
                    std::to_string(r.SpecialNumber) + " " + r.Release.Resolution + r.Release.Group + " {" +
                    Titles(r.SearchTitles) + "}";
  for (const TitleCandidate& c : r.Candidates) out += " " + c.Value + "/" + c.Source + "/" + std::to_string(c.Score);
  for (const Reason& reason : r.Reasons) out += " " + reason.Rule;
  return out;
}

// Parses share only read-only tables: many threads give what one gives.
TEST(ParseTest, ConcurrentParsesMatchOneThread) {
  const std::vector<std::string> paths = {"Show.S01E02.mkv",
                                          "Movie.2019.1080p.WEB-DL.x264.AAC-GROUP.mkv",
                                          "Season 2/05.mkv",
                                          "Network/Show.OP.mkv",
                                          "流浪地球 The Wandering Earth 2019.mkv",
                                          "七龙珠.mkv",
                                          "某剧2/EP05.mkv",
                                          "[SubGrp] 某剧 - 05 [1080p].mkv",
                                          "某导演电影合集/某导演2002英雄Hero.mkv",
                                          "01-12/05.mkv",
                                          "寄生虫 기생충 2019.mkv",
                                          "Show.SP03.mkv"};
  const Parser parser = NewParser();
  std::vector<std::string> want;
  // The expected texts are made before any thread starts; after that they are only read.
  for (const std::string& p : paths) want.push_back(Describe(*parser.Parse(p)));
  // One counter for each thread, so the increments touch separate elements and need no lock.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        // The offset starts the threads on different paths. With 12 paths, thread 0 sends odd
        // indexes through the shared parser and even ones through the free function; thread 1 does
        // the reverse, so each path takes both routes.
        size_t k = (i + t) % paths.size();
        util::Result<Result> r = i % 2 ? parser.Parse(paths[k]) : Parse(paths[k]);
        // A failed parse counts as a mismatch, and testing r first keeps it from being
        // dereferenced.
        if (!r || Describe(*r) != want[k]) ++mismatches[t];
      }
    });
  }
  // The counters may be read only after the joins, and destroying a thread that is still joinable
  // would end the process.
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace parse_test_cc
}  // namespace
}  // namespace medianame
