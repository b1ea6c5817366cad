/*
 * Checks that the parse handed out by the test hook is the same one a real scrape works with. Each
 * path goes through both calls on one scraper backed by a fake TMDB, and the two candidates are
 * compared as JSON.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "mediameta/scraper/media_scraper.h"
#include "support/fake_tmdb.h"
#include "support/temp_dir.h"

namespace mediameta::scraper {
namespace {
namespace prepared_parse_test_cc {

// A scraper on a fake TMDB, its response cache in a temporary folder.
struct ScraperEnv {
  ScraperEnv() {
    // The variable is set before the scraper is built. It belongs to the whole process and keeps
    // its value after the folder is gone.
    setenv("ZEQ_MOVIE_TMDB_CACHE_DIR", dir.path().c_str(), 1);
    util::Config config = util::GetDefaultConfig();
    config.TMDB.APIKey = testsupport::FakeTMDB::kAPIKey;
    config.TMDB.Language = "zh-CN";
    config.TMDB.BaseURL = fake.BaseURL();
    config.TMDB.TimeoutMS = 5000;
    // On failure the scraper stays null, which is why the test asserts it before use.
    if (auto made = NewMediaScraperFromConfig(config)) scraper = *made;
  }

  // Members are destroyed in reverse order, so the scraper reference goes before the folder and
  // the server it was given.
  testsupport::FakeTMDB fake;
  testsupport::TempDir dir;
  std::shared_ptr<MediaScraper> scraper;
};

TEST(PreparedParseTest, IsTheParseAScrapeWorksWith) {
  using T = medianame::MediaType;
  // Rows without a title leave the remaining fields zero; the loop moves on before reading them.
  struct Case {
    const char* path;
    const char* title;  // nullptr: no prepared parse
    int64_t year, season, episode;
    T type;
  } cases[] = {
      {"/lib/Game.of.Thrones.S01E02.1080p.BluRay.x264-GRP.mkv", "Game of Thrones", 0, 1, 2, T::kEpisode},
      {"/lib/Fight.Club.1999.1080p.mkv", "Fight Club", 1999, 0, 0, T::kMovie},
      {"   ", nullptr},
      {"", nullptr},
      {"/lib/1080p.mkv", nullptr},
  };
  ScraperEnv env;
  ASSERT_TRUE(env.scraper);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto prepared = env.scraper->PrepareParseResultForTest(c.path);
    ASSERT_TRUE(prepared) << prepared.error().message();
    // A short running time keeps a film from searching; an episode searches
    // the fake TMDB and keeps its parsed facts whatever it finds.
    auto scraped = env.scraper->Scrape(util::Context::Background(), c.path, {.DurationSecond = 60}, {});
    ASSERT_TRUE(scraped) << scraped.error().message();
    if (c.title == nullptr) {
      EXPECT_FALSE(prepared->has_value());
      // Without a prepared parse the scrape still succeeds, and its candidate must equal a default
      // one.
      EXPECT_EQ(util::DumpJson(util::Json(scraped->Candidate)), util::DumpJson(util::Json(model::ParseInfoCore{})));
      continue;
    }
    ASSERT_TRUE(prepared->has_value());
    const ParseResultForTest& p = **prepared;
    EXPECT_EQ(p.Candidate.Title, c.title);
    EXPECT_EQ(p.Candidate.Year, c.year);
    EXPECT_EQ(p.Candidate.Season, c.season);
    EXPECT_EQ(p.Candidate.Episode, c.episode);
    EXPECT_EQ(p.Candidate.Resolution, "1080p");
    EXPECT_EQ(p.Candidate.FileKey, buildFileKey(c.path));
    EXPECT_EQ(p.MediaType, c.type);
    EXPECT_GT(p.Confidence, 0);
    ASSERT_FALSE(p.Titles.empty());
    EXPECT_EQ(util::DumpJson(util::Json(p.Candidate)), util::DumpJson(util::Json(scraped->Candidate)));
  }
}

}  // namespace prepared_parse_test_cc
}  // namespace
}  // namespace mediameta::scraper
