#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "medianame/parser.h"

namespace medianame {
namespace {

// Fan-sub and scene release names parsed end to end (at a date in 2026).
struct Case {
  std::string path;
  std::string type;
  std::string title;  // the first search title
  int season;
  int episode;
};

Result ParseAt2026(const std::string& path) {
  util::Result<Result> r = Parse(path, {[](Options& o) {
                                   o.Now = [] { return std::chrono::system_clock::from_time_t(1780000000); };
                                 }});
  EXPECT_TRUE(r.has_value()) << path;
  return r.value_or(Result{});
}

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Result r = ParseAt2026(c.path);
    EXPECT_EQ(MediaTypeName(r.Type), c.type);
    EXPECT_EQ(r.SearchTitles.empty() ? "" : r.SearchTitles.front(), c.title);
    EXPECT_EQ(r.Season, c.season);
    EXPECT_EQ(r.Episode, c.episode);
  }
}

TEST(ReleaseNamesTest, GroupsNumbersAndRangeFolders) {
  Check({
      // An all-caps title after a leading group is no group word.
      {"[VCB-Studio] BLEACH S01E01 [1080p].mkv", "episode", "BLEACH", 1, 1},
      {"[Lilith-Raws] SHOW NAME - 05 [1080p].mkv", "episode", "SHOW NAME", 0, 5},
      // Numbers claimed by a codec or an audio layout are never episodes.
      {"A&B.Show.1080p.H.264.AAC.mkv", "movie", "A&B Show", 0, 0},
      {"[VCB-Studio] Movie 2019 [1080p DDP5.1 x264].mkv", "movie", "Movie", 0, 0},
      {"Movie.2019.1080p.WEB-DL.AAC2.0.H.264-GRP.mkv", "movie", "Movie", 0, 0},
      // Range folders and pack labels give no title of their own.
      {"01-12/某剧05.mkv", "episode", "某剧", 0, 5},
      {"某剧/全24集/05.mkv", "episode", "某剧", 0, 5},
  });
}

TEST(ReleaseNamesTest, AudioLayoutIsOneFact) {
  Result r = ParseAt2026("[VCB-Studio] Movie 2019 [1080p DDP5.1 x264].mkv");
  EXPECT_EQ(r.Release.Audio, "DDP5.1");
  EXPECT_EQ(r.Year, 2019);
}

TEST(ReleaseNamesTest, OptionsWithoutClockUseTheSystemClock) {
  util::Result<Result> r = Parse("Film.2019.mkv", {[](Options& o) { o.Now = nullptr; }});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Year, 2019);
  EXPECT_EQ(Parser(Options{}).Parse("Show.S01E02.mkv")->Episode, 2);
}

}  // namespace
}  // namespace medianame
