/*
 * Checks which part of a file path is parsed for a title, so that folders above a user's home, or
 * the user's name, do not reach a TMDB search. HomeRoot sets the home root through the
 * environment, and ProviderEnv gives a provider whose TMDB requests are recorded for inspection.
 * The last tests follow an explicit season 0 from the path to the virtual special season.
 */
#include "mediameta/scraper/parse_input.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>

#include "mediameta/parse_path.h"
#include "mediameta/scraper/provider_env.h"
#include "mediameta/scraper/season_zero.h"
#include "support/background.h"
#include "util/slashpath.h"
#include "util/text.h"
#include "util/userpath.h"

namespace mediameta {
namespace {
namespace parse_input_test_cc {

using testsupport::kBg;

// A home root below a temporary folder for the test's lifetime.
class HomeRoot {
 public:
  // The member dir_ is declared before root_ and so exists when its path is read here. The
  // variable is process-wide and is unset, not restored, on destruction, so only one HomeRoot may
  // live at a time.
  HomeRoot() : root_(dir_.path() + "/srv/mnt/home") { setenv("ZEQ_MOVIE_HOME_ROOT", root_.c_str(), 1); }
  ~HomeRoot() { unsetenv("ZEQ_MOVIE_HOME_ROOT"); }

  const std::string& root() const { return root_; }
  // Every folder of the root's path: none may become a search title.
  std::set<std::string> Folders() const {
    std::set<std::string> folders;
    for (const std::string& part : util::Split(root_, "/")) {
      // Lowered because the titles are lowered before they are looked up in this set.
      if (!part.empty()) folders.insert(util::ToLower(part));
    }
    return folders;
  }

 private:
  testsupport::TempDir dir_;
  std::string root_;
};

TEST(ParseInputTest, OnlyThePathBelowTheHomeOrTheFileName) {
  HomeRoot home;
  const std::string& root = home.root();
  // Below the root, the root and the user's folder are removed; elsewhere only the file name is
  // kept. Spaces at the ends, double slashes and ".." are resolved first, so
  // "alice/TV/../Films/Heat.mkv" gives "Films/Heat.mkv".
  struct Case {
    std::string path;
    std::string want;
  } cases[] = {
      {root + "/alice/Downloads/01.mkv", "Downloads/01.mkv"},
      {root + "/alice/Total.Recall.1080p.mkv", "Total.Recall.1080p.mkv"},
      {" " + root + "//alice/TV/../Films/Heat.mkv ", "Films/Heat.mkv"},
      {root + "/alice", ""},
      {root + "/alice/", ""},
      {root + "x/alice/Heat.mkv", "Heat.mkv"},  // not below the root at a folder boundary
      {"/srv/lib/Fight Club (1999).mkv", "Fight Club (1999).mkv"},
      {"Heat.mkv", "Heat.mkv"},
      {"/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(scraper::parseInputWithoutHome(c.path), c.want) << c.path;

  util::Context ctx = WithParsePath(kBg, "Films/Heat (1995).mkv");
  // A parse path in the context wins over the file path, which is used only without one.
  EXPECT_EQ(scraper::resolveParseInput(ctx, root + "/alice/x.mkv"), "Films/Heat (1995).mkv");
  EXPECT_EQ(scraper::resolveParseInput(kBg, root + "/alice/x.mkv"), "x.mkv");
}

TEST(ParseInputTest, NoSearchTitleIsAFolderAboveTheHomeOrTheUser) {
  HomeRoot home;
  std::set<std::string> forbidden = home.Folders();
  forbidden.insert("alice");
  const std::string user_home = home.root() + "/alice";
  const std::string paths[] = {
      user_home + "/Downloads/01.mkv",          user_home + "/Total.Recall.1080p.mkv",
      user_home + "/Movies/Arrival (2015).mkv", user_home + "/TV/Chernobyl/Season 1/Chernobyl.S01E01.mkv",
      "/srv/lib/Fight Club (1999).mkv",
  };
  // Covers both ways a provider gets its input. A new ProviderEnv for each keeps the recorded
  // requests of the two apart.
  for (bool with_parse_path : {false, true}) {
    ProviderEnv env;
    for (const std::string& path : paths) {
      std::string relative = util::BuildMediaMetaParsePath("alice", path);
      util::Context ctx = with_parse_path ? WithParsePath(kBg, relative) : kBg;
      (void)env.provider->ExtractByFile(ctx, path, Probe(7000));
      auto diagnosis = env.provider->DiagnosePreSearchByFile(ctx, path, Probe(7000));
      ASSERT_TRUE(diagnosis.has_value()) << path;
      for (const std::string& title : diagnosis->Titles) {
        EXPECT_FALSE(forbidden.contains(util::ToLower(title))) << path << ": " << title;
      }
    }
    std::vector<testsupport::TMDBRequest> requests = env.fake.Requests();
    // Without any request the loop below would pass while checking nothing.
    EXPECT_FALSE(requests.empty());
    for (const testsupport::TMDBRequest& request : requests) {
      auto query = request.query.find("query");
      // Requests without a query parameter carry no search title.
      if (query == request.query.end()) continue;
      EXPECT_FALSE(forbidden.contains(util::ToLower(query->second)))
          << "parse path " << with_parse_path << ": " << request.path << "?query=" << query->second;
    }
  }
}

TEST(ParseInputTest, ExplicitSeasonZero) {
  // Season 0 may stand in the file name or in a folder above it. It must be a token of its own:
  // "Bus00E01" and "Season 10" do not count, nor does "Season 0" with no file below it.
  struct Case {
    const char* input;
    bool zero;
  } cases[] = {
      {"TV/Chernobyl/Season 0/Chernobyl.S00E01.mkv", true},
      {"Chernobyl.s00e02.mkv", true},
      {"Chernobyl S0E2.mkv", true},
      {"Chernobyl/Season 00/Chernobyl - 01.mkv", true},
      {"Chernobyl/S00/Chernobyl E01.mkv", true},
      {"Chernobyl/Season 1/Chernobyl.S01E01.mkv", false},
      {"Chernobyl/Chernobyl E01.mkv", false},
      {"Chernobyl/Season 10/Chernobyl E01.mkv", false},
      {"Bus00E01.mkv", false},
      {"Season 0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(scraper::namesExplicitSeasonZero(c.input), c.zero) << c.input;
}

TEST(ParseInputTest, SeasonZeroEpisodeIsASpecial) {
  // TMDB's season 0 cannot be fetched by number: the virtual special season.
  struct Case {
    std::string path;
    std::string parse_path;
  } cases[] = {
      {"/lib/Game of Thrones/Season 0/Game.of.Thrones.S00E01.mkv", ""},
      {"/lib/x.mkv", "Game of Thrones/Season 0/Game of Thrones E01.mkv"},
  };
  for (const Case& c : cases) {
    ProviderEnv env;
    util::Context ctx = WithParsePath(kBg, c.parse_path);
    auto got = env.provider->ExtractByFile(ctx, c.path, Probe(3000));
    ASSERT_TRUE(got.has_value()) << c.path << ": " << got.error().message();
    ASSERT_EQ(got->Kind, "tv") << c.path;
    // Specials carry season number -2, and their virtual ids are built from the series id 1399.
    EXPECT_EQ(got->TV->SeasonNumber, -2) << c.path;
    EXPECT_EQ(got->TV->EpisodeNumber, 1) << c.path;
    EXPECT_EQ(got->TV->TMDBSeasonID, "virtual:1399:special");
    EXPECT_TRUE(got->TV->TMDBID.starts_with("virtual:1399:special:e1:")) << got->TV->TMDBID;
    // If the zero were taken for a missing season and replaced by 1, this request would appear.
    EXPECT_TRUE(env.fake.Requests("/tv/1399/season/1/episode/1").empty()) << c.path;
  }
}

}  // namespace parse_input_test_cc
}  // namespace
}  // namespace mediameta
