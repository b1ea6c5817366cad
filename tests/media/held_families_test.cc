#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "catalogue_writes_fixture.h"
#include "media/command/file_moves.h"

namespace media::testing {
namespace {
namespace held_families_test_cc {

using MediaRow = domain::MediaItem;

// A show whose one episode is held for a file found gone, or in the trash
// with its season and series, and the writers that find its series and
// season rows there.
class HeldFamiliesTest : public CatalogueWritesTest {
 protected:
  void SetUp() override {
    CatalogueWritesTest::SetUp();
    provider_->SetID("series:7", SeriesMeta("7", "Show"));
    provider_->SetID("season:7:1", SeasonMeta("7", "70", 1));
    provider_->SetID("season:7:2", SeasonMeta("7", "71", 2));
    for (int e = 1; e <= 3; ++e) {
      provider_->SetID("episode:7:1:" + std::to_string(e), EpisodeMeta("7", "70", 1, e, "Folge"));
    }
  }
  // Series 7 with season 1 and its first episode under `dir`, held or
  // trashed as `family` says.
  MediaRow Family(const std::string& dir, const std::string& family) {
    Series("7");
    Season("7", "70", 1);
    MediaRow episode = Episode("7", "70", 1, 1, dir + "/Show.S01E01.mkv");
    if (family == "held") {
      auto held = store().HoldGoneMediaFiles(user_, {{episode.ID, episode.Path}});
      EXPECT_TRUE(held && held->size() == 1u);
    } else {
      auto trashed = op_->SoftDeleteMediaByIDs({episode.ID});
      EXPECT_TRUE(trashed && *trashed == 3);  // with its season and series
    }
    return episode;
  }
  // Where each row of the key is: "shown", "held" or "trashed", by id.
  std::vector<std::string> Sights(const std::string& type, const std::string& tmdb_id) {
    auto rows = pool_->Exec(
        "SELECT CASE WHEN deleted_at IS NOT NULL THEN 'trashed' WHEN gone_at IS NOT NULL THEN 'held' ELSE "
        "'shown' END FROM media_items WHERE user_id = $1 AND item_type = $2 AND tmdb_id = $3 ORDER BY id",
        {user_, type, tmdb_id});
    EXPECT_TRUE(rows);
    std::vector<std::string> sights;
    if (rows) {
      for (const auto& row : *rows) sights.push_back(row[0].as<std::string>());
    }
    return sights;
  }
  // A file of the user's home, so that the processor can stat it.
  void File(const std::string& path) { Touch(path.substr(1)); }
  // A plain video whose file name reads as the second episode of season 1.
  MediaRow SecondEpisodeVideo(const std::string& dir) {
    const std::string path = dir + "/Show.S01E02.mkv";
    File(path);
    provider_->SetFile("Show.S01E02.mkv", EpisodeMeta("7", "70", 1, 2, "Folge 2"));
    return Videos({path}).front();
  }
};

// Every writer that needs the series and season of a held or trashed family
// finds its rows and rewrites them, no second row of either is made, and
// they are shown again once a shown episode is below them; a refresh of the
// held or trashed episode itself leaves them where they are.
TEST_F(HeldFamiliesTest, WritersFindTheHeldOrTrashedSeriesAndSeasonAndMakeNoSecond) {
  struct Case {
    std::string writer;
    std::function<util::Status(const std::string& dir, const MediaRow& episode)> write;
    bool shows;  // the writer's row is shown below the family
  } cases[] = {
      {"a language refresh",
       [&](const std::string& dir, const MediaRow&) { return op_->RefreshMediaLanguageByLibraryPath(dir).Status; },
       false},
      {"a match by hand",
       [&](const std::string& dir, const MediaRow&) -> util::Status {
         const std::string path = dir + "/clip.mkv";
         File(path);
         auto video = Videos({path}).front();
         auto matched = op_->ManualScrapeTVSeason("7", 1, {{video.ID, 3}});
         return matched ? util::Ok() : util::Fail(matched.error());
       },
       true},
      {"a rescrape",
       [&](const std::string& dir, const MediaRow&) -> util::Status {
         auto rescraped = op_->RescrapeMedia(SecondEpisodeVideo(dir).ID);
         return rescraped ? util::Ok() : util::Fail(rescraped.error());
       },
       true},
      {"a move that matches the file anew",
       [&](const std::string& dir, const MediaRow&) -> util::Status {
         const MediaRow video = Videos({dir + "/clip.mkv"}).front();
         MediaRow rebuilt = video;
         rebuilt.Path = dir + "/Show.S01E03.mkv";
         rebuilt.ItemType = domain::kMediaItemTypeEpisode;
         rebuilt.TmdbID = "70-e3";
         rebuilt.ParentTmdbID = "70";
         rebuilt.TopTmdbID = "7";
         rebuilt.SeasonNumber = 1;
         rebuilt.EpisodeNumber = 3;
         auto moved =
             command::MoveMediaFileWithNewMatch(*op_, util::Context::Background(), video, rebuilt.Path, 0, 0, rebuilt);
         return moved ? util::Ok() : util::Fail(moved.error());
       },
       true},
      {"a scan of a new episode",
       [&](const std::string& dir, const MediaRow&) -> util::Status {
         const std::string path = dir + "/Show.S01E02.mkv";
         File(path);
         provider_->SetFile("Show.S01E02.mkv", EpisodeMeta("7", "70", 1, 2, "Folge 2"));
         auto built = op_->BuildMediaItemsForPath(path);
         if (!built) return util::Fail(built.error());
         EXPECT_EQ(built->size(), 1u) << "no series or season is built";
         return op_->CreateMediaBatch(*built);
       },
       true},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (const std::string family : {"held", "trashed"}) {
      SCOPED_TRACE(c.writer + " of a " + family + " family");
      ASSERT_OK(store().DeleteAllMediaItems(user_));
      const std::string dir = "/lib" + std::to_string(++n);
      const MediaRow episode = Family(dir, family);
      ASSERT_OK(c.write(dir, episode));
      const std::string sight = c.shows ? "shown" : family;
      EXPECT_EQ(Sights("Series", "7"), std::vector<std::string>{sight});
      EXPECT_EQ(Sights("Season", "70"), std::vector<std::string>{sight});
      EXPECT_EQ(Row(episode.ID)->Title, c.shows ? "Episode 1" : "Folge");
    }
  }
}

// A trashed episode whose file now reads as another season stays in the
// trash with its family: no live series or season is made for it.
TEST_F(HeldFamiliesTest, AMovedTrashedEpisodeStaysInTheTrashWithItsFamily) {
  const MediaRow episode = Family("/lib", "trashed");
  MediaRow rebuilt = episode;
  rebuilt.Path = "/lib/Show.S02E01.mkv";
  rebuilt.TmdbID = "71-e1";
  rebuilt.ParentTmdbID = "71";
  rebuilt.SeasonNumber = 2;
  auto moved =
      command::MoveMediaFileWithNewMatch(*op_, util::Context::Background(), episode, rebuilt.Path, 0, 0, rebuilt);
  ASSERT_OK(moved);
  ASSERT_TRUE(*moved);
  EXPECT_TRUE(Trashed(episode.ID));
  EXPECT_EQ(Row(episode.ID)->ParentTmdbID, "71");
  EXPECT_EQ(Sights("Series", "7"), std::vector<std::string>{"trashed"});
  EXPECT_TRUE(Sights("Season", "71").empty());
}

// A trash made while a long task waited on TMDB stands with its family: the
// task's series and season are written into the trash, never made anew.
TEST_F(HeldFamiliesTest, ATrashWhileALongTaskAskedTMDBStandsWithItsFamily) {
  struct Case {
    std::string task;
    std::string fetch;  // during which the series is trashed
    std::function<util::Status(const MediaRow& episode)> run;
  } cases[] = {
      {"a language refresh", "episode:7:1:1",
       [&](const MediaRow& episode) {
         return op_->RefreshMediaLanguageByLibraryPath(episode.Path.substr(0, episode.Path.rfind('/'))).Status;
       }},
      {"a move that matches the file anew", "series:7",
       [&](const MediaRow& episode) -> util::Status {
         MediaRow rebuilt = episode;
         rebuilt.Path = episode.Path + ".moved.mkv";
         auto moved = command::MoveMediaFileWithNewMatch(*op_, util::Context::Background(), episode, rebuilt.Path, 0, 0,
                                                         rebuilt);
         if (!moved) return util::Fail(moved.error());
         EXPECT_TRUE(*moved);
         return util::Ok();
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.task);
    ASSERT_OK(store().DeleteAllMediaItems(user_));
    const MediaRow series = Series("7");
    Season("7", "70", 1);
    const MediaRow episode = Episode("7", "70", 1, 1, "/lib" + std::to_string(++n) + "/Show.S01E01.mkv");
    util::Status trashed = util::Ok();
    provider_->BeforeAnswering(c.fetch, [&] {
      auto count = op_->SoftDeleteMediaByIDs({series.ID});
      trashed = count ? util::Ok() : util::Fail(count.error());
    });
    ASSERT_OK(c.run(episode));
    ASSERT_OK(trashed);
    EXPECT_TRUE(Trashed(episode.ID));
    EXPECT_EQ(Sights("Series", "7"), std::vector<std::string>{"trashed"});
    EXPECT_EQ(Sights("Season", "70"), std::vector<std::string>{"trashed"});
  }
}

}  // namespace held_families_test_cc
}  // namespace
}  // namespace media::testing
