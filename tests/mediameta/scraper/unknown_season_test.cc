/*
 * Checks how an episode number without a season is placed in a series, using the seasons TMDB
 * lists and the numbers of sibling files in the same folder. The helpers give each test fresh user
 * homes under one temporary root and build requests that run as one of those users. Folder
 * contents become a sorted set of episode numbers, which is then compared with the season lengths
 * to pick a real episode, an overflow of a season or a virtual one. The last tests cover the ids
 * of virtual entries and the choice of the primary title.
 */
#include "mediameta/scraper/unknown_season.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "mediameta/metacontext/requesting_user.h"
#include "mediameta/scraper/primary_title.h"
#include "mediameta/scraper/virtual_ids.h"
#include "medianame/parser.h"
#include "support/temp_dir.h"

namespace mediameta::scraper {
namespace {
namespace unknown_season_test_cc {

using Seasons = std::vector<tmdb::TVSeasonSummary>;

// The homes of the tests' users; the listing of a folder reads it beneath
// the home of the user the scrape runs for.
const std::string& HomeRoot() {
  static const testsupport::TempDir root;
  // Initialized after root, whose path it needs, and only once. The variable must be set before a
  // folder is listed, which holds because the helpers build their paths through HomeRoot().
  static const bool set = setenv("ZEQ_MOVIE_HOME_ROOT", root.path().c_str(), 1) == 0;
  (void)set;
  return root.path();
}

std::string NewUser() {
  // A new number for each call keeps homes apart, so files from one test or table row never count
  // as siblings in another.
  static int users = 0;
  std::string user = "u" + std::to_string(++users);
  std::filesystem::create_directories(HomeRoot() + "/" + user);
  return user;
}

// A scrape for `user` of the file at `rel` in that user's home.
scrapeRequest RequestFor(const std::string& user, const std::string& rel) {
  util::Context as_user = metacontext::WithRequestingUser(util::Context::Background(), user);
  return newScrapeRequest(as_user, {}).WithFilePath(HomeRoot() + "/" + user + "/" + rel);
}

// The home of a new user holding the given file names, and a request for its
// first file.
class Folder {
 public:
  explicit Folder(const std::vector<std::string>& names) : user_(NewUser()) {
    for (const std::string& name : names) std::ofstream(Home() + "/" + name) << "x";
    // A directory whose name looks like episode 30 is put in each folder. Were it counted, 30
    // would turn up among the siblings and upset the expected results.
    std::filesystem::create_directory(Home() + "/Bleach EP30.d");
    // With no names the request's path is just the home and a slash; the rows that do so are
    // settled by the season list and the number alone.
    if (!names.empty()) first_ = names.front();
  }
  scrapeRequest Request() const { return RequestFor(user_, first_); }
  std::string Home() const { return HomeRoot() + "/" + user_; }
  const std::string& user() const { return user_; }

 private:
  std::string user_;
  std::string first_;
};

std::vector<std::string> Episodes(int from, int to) {
  std::vector<std::string> names;
  // Both ends are included, so Episodes(1, 12) gives twelve names.
  for (int i = from; i <= to; ++i) names.push_back("Bleach EP" + std::to_string(i) + ".mkv");
  return names;
}

model::ParseInfoCore Parse(int64_t episode, std::string special = "") {
  return {.Title = "Bleach", .Episode = episode, .SpecialKind = std::move(special), .FileKey = "abcdef0123456789"};
}

model::ParseInfoCore SeasonZero(int64_t episode) {
  model::ParseInfoCore parse = Parse(episode);
  parse.ExplicitSeasonZero = true;
  return parse;
}

// With seasons of 12 and 10, files 1 to 22 end exactly at 12 + 10, so episode 15 becomes season 2,
// episode 15 - 12 = 3. With 12 and 13 the boundaries are 12 and 25: files 1 to 24 meet neither,
// but 24 is a multiple of 12, so 7 is real in season 1 and 20 overflows it. Files 1 to 23 fit
// nothing and stay virtual. In the gap row 4 equals 2 + 2, but the missing 3 rules the boundary
// out.
TEST(UnknownSeasonTest, Resolutions) {
  struct Case {
    const char* name;
    // Pairs of season number and episode count, in no fixed order: one row lists season 2 first. A
    // count of 0 sets no upper limit, so episode 40 is still real there.
    Seasons seasons;
    std::vector<std::string> files;
    model::ParseInfoCore parse;
    // Kind, season, episode. Season -2 stands for specials and -1 for an unknown season; the
    // episode keeps the file's number unless it is moved into a later season.
    unknownSeasonResolution want;
  } cases[] = {
      {"special", {{1, 12}}, {}, Parse(3, "sp"), {kResolutionVirtual, -2, 3}},
      {"explicit season 0", {{0, 4}, {1, 12}}, {}, SeasonZero(3), {kResolutionVirtual, -2, 3}},
      {"only specials listed", {{0, 4}}, {}, Parse(3), {kResolutionVirtual, -1, 3}},
      {"one season, inside", {{1, 12}}, {}, Parse(12), {kResolutionRealEpisode, 1, 12}},
      {"one season, beyond", {{1, 12}}, {}, Parse(13), {kResolutionSeasonOverflow, 1, 13}},
      {"one season without count", {{1, 0}}, {}, Parse(40), {kResolutionRealEpisode, 1, 40}},
      {"across seasons", {{2, 10}, {1, 12}}, Episodes(1, 22), Parse(15), {kResolutionRealEpisode, 2, 3}},
      {"first season covered", {{1, 12}, {2, 10}}, Episodes(1, 12), Parse(5), {kResolutionRealEpisode, 1, 5}},
      {"overflow of first season", {{1, 12}, {2, 13}}, Episodes(1, 24), Parse(20), {kResolutionSeasonOverflow, 1, 20}},
      {"overflow, inside first", {{1, 12}, {2, 13}}, Episodes(1, 24), Parse(7), {kResolutionRealEpisode, 1, 7}},
      {"no boundary, no multiple", {{1, 12}, {2, 13}}, Episodes(1, 23), Parse(7), {kResolutionVirtual, -1, 7}},
      {"gap",
       {{1, 2}, {2, 2}},
       {"Bleach EP1.mkv", "Bleach EP2.mkv", "Bleach EP4.mkv"},
       Parse(4),
       {kResolutionVirtual, -1, 4}},
  };
  for (const Case& c : cases) {
    Folder folder(c.files);
    EXPECT_EQ(resolveUnknownSeason(folder.Request(), c.seasons, c.parse), c.want) << c.name;
  }
}

TEST(UnknownSeasonTest, SiblingsOfTheSameTitleOnly) {
  // Titles match regardless of case and outer blanks, and the two files numbered 2 count once. The
  // other title, the file with a season, the special and the text file are left out, and the
  // result is sorted.
  Folder folder({"Bleach EP3.mkv", "bleach ep1.mkv", "Bleach EP2.mkv", "[Grp] Bleach - 02 [1080p].mkv",
                 "Naruto EP9.mkv", "Bleach S02E05.mkv", "Bleach EP7 SP.mkv", "notes.txt"});
  EXPECT_EQ(collectSiblingUnknownEpisodes(folder.Request(), {.Title = " BLEACH ", .Episode = 3}),
            (std::vector<int64_t>{1, 2, 3}));
  // No path, or a folder that cannot be listed: the file's own number.
  scrapeRequest none = newScrapeRequest(util::Context::Background(), {});
  EXPECT_EQ(collectSiblingUnknownEpisodes(none, Parse(4)), (std::vector<int64_t>{4}));
  EXPECT_EQ(collectSiblingUnknownEpisodes(RequestFor(NewUser(), "no/such/dir/a.mkv"), Parse(4)),
            (std::vector<int64_t>{4}));
}

// Another user's file names never number a user's episode: the folder is
// listed beneath the home of the user the scrape runs for, and a link that
// leads out of it, however it came there, is not followed.
TEST(UnknownSeasonTest, SiblingsComeOnlyFromTheUsersOwnHome) {
  // Holds five episodes, so a listing that got through would show as 1 to 5 instead of 3 alone.
  Folder other(Episodes(1, 5));
  const std::string me = NewUser();
  const std::string mine = HomeRoot() + "/" + me;
  std::filesystem::create_directory_symlink(other.Home(), mine + "/Show");
  // A relative target is resolved from the link's own directory, so this one climbs to the root
  // and down into the other home.
  std::filesystem::create_directory_symlink("../" + other.user(), mine + "/Climb");
  struct Case {
    const char* name;
    scrapeRequest request;
  };
  const Case cases[] = {
      {"absolute link", RequestFor(me, "Show/Bleach EP3.mkv")},
      {"relative link", RequestFor(me, "Climb/Bleach EP3.mkv")},
      {"file of another home", newScrapeRequest(metacontext::WithRequestingUser(util::Context::Background(), me), {})
                                   .WithFilePath(other.Home() + "/Bleach EP3.mkv")},
      {"no user", newScrapeRequest(util::Context::Background(), {}).WithFilePath(other.Home() + "/Bleach EP3.mkv")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collectSiblingUnknownEpisodes(c.request, Parse(3)), (std::vector<int64_t>{3})) << c.name;
  }
  // The same folder listed for its owner gives all five, which shows that the lone 3 above comes
  // from the user and not from the files.
  EXPECT_EQ(collectSiblingUnknownEpisodes(other.Request(), Parse(1)), (std::vector<int64_t>{1, 2, 3, 4, 5}));
}

// A sibling cache that counts the parses it makes.
struct CountingCache {
  int parses = 0;
  siblingFileCache cache;

  // The parse callback keeps a pointer to this object, so an instance has to stay where it was
  // built; a copy would go on counting into the first one.
  explicit CountingCache(size_t capacity = 64)
      : cache(
            [this](const std::string& path) {
              ++parses;
              return medianame::Parse(path);
            },
            capacity) {}
};

TEST(UnknownSeasonTest, AFolderIsParsedOncePerListing) {
  const std::string user = NewUser();
  const std::string home = HomeRoot() + "/" + user;
  for (int i = 1; i <= 500; ++i) std::ofstream(home + "/Bleach EP" + std::to_string(i) + ".mkv") << "x";
  auto request = [&](int episode) { return RequestFor(user, "Bleach EP" + std::to_string(episode) + ".mkv"); };
  CountingCache counting;
  std::vector<int64_t> all(500);
  // Numeric order, not name order, where "EP10" would come before "EP2"; the comparison depends on
  // it.
  std::iota(all.begin(), all.end(), 1);
  for (int i = 1; i <= 500; ++i) {
    ASSERT_EQ(collectSiblingUnknownEpisodes(request(i), Parse(i), counting.cache), all) << i;
  }
  // One parse per file for all 500 requests, where listing afresh each time would take 500 * 500 =
  // 250000.
  EXPECT_EQ(counting.parses, 500);

  // A new file changes the listing, which is parsed afresh.
  std::ofstream(home + "/Bleach EP501.mkv") << "x";
  all.push_back(501);
  EXPECT_EQ(collectSiblingUnknownEpisodes(request(501), Parse(501), counting.cache), all);
  // The whole new listing is parsed, not just the added file: 500 + 501 = 1001.
  EXPECT_EQ(counting.parses, 1001);
}

TEST(UnknownSeasonTest, SiblingCacheIsBounded) {
  Folder a({"Bleach EP1.mkv", "Bleach EP2.mkv"});
  Folder b({"Bleach EP1.mkv"});
  CountingCache counting(1);
  for (const Folder* folder : {&a, &b, &a}) collectSiblingUnknownEpisodes(folder->Request(), Parse(1), counting.cache);
  // Capacity counts folders, not files: 2 parses for a, 1 for b, then 2 again for a. With room for
  // both it would be 3.
  EXPECT_EQ(counting.parses, 5);  // the first folder was dropped for the second
}

// Season 0 is left out of the count, so 15 passes the 12 of season 1 and lands on 3 in season 2,
// while 23 exceeds 12 + 10 = 22 and has no place. A lone regular season takes any positive number,
// even past its end.
TEST(UnknownSeasonTest, InferEpisodePosition) {
  Seasons seasons{{0, 10}, {1, 12}, {2, 10}};
  EXPECT_EQ(inferTVEpisodePosition(seasons, 15), (tvEpisodePosition{2, 3}));
  EXPECT_EQ(inferTVEpisodePosition(seasons, 23), std::nullopt);
  EXPECT_EQ(inferTVEpisodePosition(seasons, 0), std::nullopt);
  EXPECT_EQ(inferTVEpisodePosition({{1, 12}}, 15), (tvEpisodePosition{1, 15}));
  EXPECT_EQ(inferTVEpisodePosition({{0, 3}}, 2), std::nullopt);
  // A season without a count adds nothing to the running total, so 3 falls into season 2.
  EXPECT_EQ(inferTVEpisodePosition({{1, 0}, {2, 5}}, 3), (tvEpisodePosition{2, 3}));
  // One unknown count is enough to refuse the comparison, though 1 to 5 would fill the known
  // season exactly.
  EXPECT_FALSE(matchesFormalSeasonBoundaries({{1, 0}, {2, 5}}, {1, 2, 3, 4, 5}));
}

// Season -1 is written "unknown" and -2 "special", the same values the resolutions use. A blank
// file key becomes "file", so the last part of an episode id is never empty.
TEST(VirtualIDTest, Forms) {
  EXPECT_EQ(virtualEpisodeID("1399", -1, 7, "  "), "virtual:1399:unknown:e7:file");
  EXPECT_EQ(virtualEpisodeID("1399", 2, 3, "K"), "virtual:1399:s2:e3:K");
  EXPECT_EQ(virtualEpisodeID("1399", -2, 1, "K"), "virtual:1399:special:e1:K");
  EXPECT_EQ(virtualSeasonID("1399", -2), "virtual:1399:special");
  EXPECT_EQ(virtualSeasonID("1399", -1), "virtual:1399:unknown");
  EXPECT_EQ(virtualSeasonID("1399", 3), "virtual:1399:s3");
}

// A primary title wins even behind a secondary one, but a blank one is passed over. Without a
// usable primary the first non-blank title is taken, and with none the result is empty; the chosen
// text is trimmed.
TEST(PrimaryTitleTest, FirstPrimaryThenFirstNonBlank) {
  using C = medianame::TitleCandidate;
  EXPECT_EQ(selectPrimaryTitle({C{.Value = " ", .Role = "primary"}, C{.Value = " Alt ", .Role = "secondary"},
                                C{.Value = " Main ", .Role = "primary"}}),
            "Main");
  EXPECT_EQ(selectPrimaryTitle({C{.Value = "  "}, C{.Value = " Alt ", .Role = "secondary"}}), "Alt");
  EXPECT_EQ(selectPrimaryTitle({C{.Value = "  ", .Role = "primary"}}), "");
  EXPECT_EQ(selectPrimaryTitle({}), "");
}

}  // namespace unknown_season_test_cc
}  // namespace
}  // namespace mediameta::scraper
