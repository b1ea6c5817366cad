/*
 * Runs rescrape and unmatch on catalogue rows and checks what becomes of the row, its user state,
 * its folder, and the season and series above it. A rescrape test first puts files, rows and
 * provider answers in place, because the command probes the file and asks provider_; an unmatch
 * works from the stored rows. The local items hold the state before the command, so results are
 * read again with Row(), Live(), Trashed() or Gone(). Plain videos share a folder row only when at
 * least two of them lie in the same directory, which many of the checks build on.
 */
#include <gtest/gtest.h>

#include "catalogue_writes_fixture.h"
#include "media/command/errors.h"
#include "media/command/rescrape_errors.h"

namespace media::testing {
namespace {
namespace rescrape_unmatch_test_cc {

class RescrapeTest : public CatalogueWritesTest {
 protected:
  void SetUp() override {
    CatalogueWritesTest::SetUp();
    // The word "fresh" in the title marks a series row that a rescrape has rewritten from the
    // provider's answer.
    provider_->SetID("series:100", SeriesMeta("100", "Show (fresh)"));
    provider_->SetID("season:100:1", SeasonMeta("100", "s1", 1));
    provider_->SetID("season:100:2", SeasonMeta("100", "s2", 2));
  }
  // The file of a row, so that the processor can stat it.
  void File(const std::string& path) { Touch(path.substr(1)); }
};

TEST_F(RescrapeTest, PlainVideoBecomesAFilmAndLeavesItsFolder) {
  File("/clips/matrix.mkv");
  File("/clips/b.mkv");
  // Two plain videos in /clips give it a folder row. Once matrix.mkv is a film only b.mkv is left,
  // so the folder goes and b.mkv moves to top level with ParentID 0.
  auto videos = Videos({"/clips/matrix.mkv", "/clips/b.mkv"});
  // The favourite shows that the row is changed in place: a new row under another id would lose
  // it, as it would lose CreatedAt.
  Favorite(videos[0].ID);
  provider_->SetFile("matrix.mkv", MovieMeta("603", "The Matrix"));

  ASSERT_OK_AND_ASSIGN(auto row, op_->RescrapeMedia(videos[0].ID));
  EXPECT_EQ(row.ID, videos[0].ID);
  EXPECT_EQ(row.ItemType, "Movie");
  EXPECT_EQ(row.TmdbID, "603");
  EXPECT_EQ(row.DurationSeconds, 100);  // from the new probe
  EXPECT_EQ(row.VideoTracks.size(), 1u);
  EXPECT_EQ(Row(row.ID)->CreatedAt, videos[0].CreatedAt);
  EXPECT_TRUE(HasState(row.ID));
  EXPECT_FALSE(Folder("/clips"));
  EXPECT_EQ(Row(videos[1].ID)->ParentID, 0u);
}

TEST_F(RescrapeTest, UnmatchedFilmBecomesAPlainVideoOfItsFolder) {
  File("/films/Some.Film.2001.mkv");
  // The only plain video in /films, so there is no folder yet; it appears when the film becomes
  // the second one.
  auto other = Videos({"/films/x.mkv"}).front();
  auto movie = Movie("9", "/films/Some.Film.2001.mkv");
  // Stored on the row first, so the 0 expected below also proves that the old year is cleared.
  movie.ProductionYear = 2001;
  ASSERT_OK(store().UpdateMedia(movie));
  // A video answer without a TMDB id means no match. Its title and year are not used: the row ends
  // up with the file name "Some.Film.2001" and year 0.
  provider_->SetFile("Some.Film.2001.mkv", [] {
    mediameta::Metadata m;
    m.Kind = mediameta::model::kMediaKindVideo;
    m.Video = mediameta::model::VideoInfo{.Title = "Some Film", .ProductionYear = 2001};
    return m;
  }());

  ASSERT_OK_AND_ASSIGN(auto row, op_->RescrapeMedia(movie.ID));
  EXPECT_EQ(row.ItemType, "Video");
  EXPECT_EQ(row.Title, "Some.Film.2001");
  EXPECT_EQ(row.ProductionYear, 0);
  EXPECT_TRUE(row.TmdbID.empty());
  auto folder = Folder("/films");
  ASSERT_TRUE(folder);
  EXPECT_EQ(Row(movie.ID)->ParentID, folder->ID);
  EXPECT_EQ(Row(other.ID)->ParentID, folder->ID);
}

// Season s2 has no row at the start, so the rescrape has to create it from the provider's answer.
// Season s1 loses its only episode and is removed, while the series stays because the episode
// still belongs to it under s2.
TEST_F(RescrapeTest, EpisodeMovedToAnotherSeasonTakesOnlyTheOldSeasonAlong) {
  File("/TV/e.mkv");
  auto series = Series("100");
  auto s1 = Season("100", "s1", 1);
  auto episode = Episode("100", "s1", 1, 1, "/TV/e.mkv");
  Favorite(episode.ID);
  provider_->SetFile("e.mkv", EpisodeMeta("100", "s2", 2, 1, "Pilot"));

  ASSERT_OK_AND_ASSIGN(auto row, op_->RescrapeMedia(episode.ID));
  EXPECT_EQ(row.ParentTmdbID, "s2");
  EXPECT_TRUE(Gone(s1.ID));
  EXPECT_TRUE(Live(series.ID));
  EXPECT_EQ(Row(series.ID)->Title, "Show (fresh)");
  ASSERT_OK_AND_ASSIGN(auto s2,
                       store().FindMediaItemByTypeAndTmdbID(user_, "Season", "s2", media::store::RowsSeen::kShown));
  ASSERT_TRUE(s2);
  EXPECT_EQ(s2->SeasonNumber, 2);
  EXPECT_TRUE(HasState(episode.ID));
}

TEST_F(RescrapeTest, SameEpisodeRewritesItsAncestorsAndRemovesNothing) {
  File("/TV/e.mkv");
  auto series = Series("100");
  auto s1 = Season("100", "s1", 1);
  auto episode = Episode("100", "s1", 1, 1, "/TV/e.mkv");
  // The same season and number as the stored row, so nothing becomes empty, and the series and
  // episode simply take the new titles.
  provider_->SetFile("e.mkv", EpisodeMeta("100", "s1", 1, 1, "Pilot"));
  ASSERT_OK(op_->RescrapeMedia(episode.ID));
  EXPECT_EQ(Row(series.ID)->Title, "Show (fresh)");
  EXPECT_EQ(Row(s1.ID)->Title, "Season 1");
  EXPECT_EQ(Row(episode.ID)->Title, "Pilot");
}

TEST_F(RescrapeTest, SeriesRescrapeStopsAtTheFirstFailure) {
  auto series = Series("100");
  Season("100", "s1", 1);
  std::vector<domain::MediaItem> episodes;
  // The episodes are handled in number order, so the position of the failure shows in the titles:
  // e1 and e2 are already fresh when e3 fails.
  for (int e = 1; e <= 5; ++e) {
    std::string name = "e" + std::to_string(e) + ".mkv";
    File("/TV/" + name);
    episodes.push_back(Episode("100", "s1", 1, e, "/TV/" + name));
    provider_->SetFile(name, EpisodeMeta("100", "s1", 1, e, "Fresh " + std::to_string(e)));
  }
  // The file exists and can be read, but the probe calls it unplayable, and that ends the run for
  // the whole series.
  mediaprobe::model::MediaInfo broken;
  broken.CanPlay = false;
  broken.Reason = "no video stream";
  // The prober knows files by their full path on disk, while rows hold the path below Home().
  prober_->Set(Home() + "/TV/e3.mkv", broken);

  auto got = op_->RescrapeMedia(series.ID);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(command::kErrMediaFileNotPlayable));
  // The first two episodes keep their new data, as a failure doesn't roll back finished ones.
  // Episode 5 keeps its old title, which shows that the run stopped and didn't just skip e3.
  EXPECT_EQ(Row(episodes[0].ID)->Title, "Fresh 1");
  EXPECT_EQ(Row(episodes[1].ID)->Title, "Fresh 2");
  EXPECT_EQ(Row(episodes[2].ID)->Title, "Episode 3");
  EXPECT_EQ(Row(episodes[4].ID)->Title, "Episode 5");
}

TEST_F(RescrapeTest, RowsThatCannotBeRescraped) {
  // Two videos, so that /d has a folder row to try.
  auto folder_videos = Videos({"/d/a.mkv", "/d/b.mkv"});
  auto empty_season = Season("200", "s9", 1);
  auto trashed = Movie("5", "/t.mkv");
  Trash({trashed.ID});

  auto folder = op_->RescrapeMedia(Folder("/d")->ID);
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().Is(command::kErrUnsupportedRescrapeItemType));
  EXPECT_EQ(folder.error().message(), "unsupported media item type for rescrape: Directory");
  EXPECT_FALSE(op_->RescrapeMedia(trashed.ID));

  // A season without episodes has nothing to rescrape. The call succeeds, returns the row, and
  // doesn't touch UpdatedAt.
  ASSERT_OK_AND_ASSIGN(auto season, op_->RescrapeMedia(empty_season.ID));
  EXPECT_EQ(season.ID, empty_season.ID);
  EXPECT_EQ(Row(empty_season.ID)->UpdatedAt, empty_season.UpdatedAt);

  auto cancelled = util::WithCancel(util::Context::Background());
  // Cancelled before the call, so even the first item, a plain video that could otherwise be
  // rescraped, must not be started.
  cancelled.cancel();
  auto status = op_->RescrapeMediaItemsWithContext(cancelled.ctx, {folder_videos[0].ID});
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().Is(util::kErrCanceled));
  // Covers the whole test: none of the attempts above got as far as asking the provider.
  EXPECT_TRUE(provider_->Calls().empty());
}

using UnmatchTest = CatalogueWritesTest;

TEST_F(UnmatchTest, OnlyEpisodeTakesSeasonAndSeriesAndKeepsItsFileAndState) {
  auto series = Series("100");
  auto season = Season("100", "s1", 1);
  auto episode = Episode("100", "s1", 1, 1, "/TV/Show.S01E01.mkv");
  // The length and the track come from an earlier probe. An unmatch drops only the match, so both
  // must still be there afterwards, without a new probe or provider call.
  episode.DurationSeconds = 1500;
  episode.VideoTracks.push_back({.ID = "embedded:0"});
  ASSERT_OK(store().UpdateMedia(episode));
  Favorite(episode.ID);

  ASSERT_OK(op_->UnmatchMedia(episode.ID));
  auto row = Row(episode.ID);
  EXPECT_EQ(row->ItemType, "Video");
  // With the match gone, the title is the file name without its extension.
  EXPECT_EQ(row->Title, "Show.S01E01");
  EXPECT_EQ(row->Path, "/TV/Show.S01E01.mkv");
  EXPECT_EQ(row->DurationSeconds, 1500);
  EXPECT_EQ(row->VideoTracks.size(), 1u);
  EXPECT_TRUE(HasState(episode.ID));
  // The episode was the last one of its season, and the season the last one of the series, so both
  // rows are removed for good.
  EXPECT_TRUE(Gone(season.ID));
  EXPECT_TRUE(Gone(series.ID));
  EXPECT_TRUE(provider_->Calls().empty());
}

TEST_F(UnmatchTest, OneOfTwoEpisodesLeavesTheTreeAlone) {
  auto series = Series("100");
  auto season = Season("100", "s1", 1);
  auto e1 = Episode("100", "s1", 1, 1, "/TV/e1.mkv");
  // The second episode keeps the season alive, and through it the series.
  Episode("100", "s1", 1, 2, "/TV/e2.mkv");
  ASSERT_OK(op_->UnmatchMedia(e1.ID));
  EXPECT_TRUE(Live(season.ID));
  EXPECT_TRUE(Live(series.ID));
  // A lone plain video of its folder stays at top level.
  EXPECT_FALSE(Folder("/TV"));
}

// Unmatching a season turns all its episodes into plain videos, the trashed one too, although that
// one stays in the trash. Nothing is then left below the series, so it goes as well. The two live
// videos share /TV and get a folder row.
TEST_F(UnmatchTest, SeasonWhoseSeriesHasOnlyTrashedEpisodesLeftTakesTheSeries) {
  auto series = Series("100");
  auto season = Season("100", "s1", 1);
  auto live = Episode("100", "s1", 1, 1, "/TV/e1.mkv");
  auto other = Episode("100", "s1", 1, 2, "/TV/e2.mkv");
  auto trashed = Episode("100", "s1", 1, 3, "/TV/e3.mkv");
  Trash({trashed.ID});
  // Unlike an episode, the season row doesn't survive, so its state has to go with it.
  Favorite(season.ID);

  ASSERT_OK(op_->UnmatchMedia(season.ID));
  EXPECT_TRUE(Gone(season.ID));
  EXPECT_FALSE(HasState(season.ID));
  EXPECT_TRUE(Gone(series.ID));
  EXPECT_EQ(Row(live.ID)->ItemType, "Video");
  EXPECT_EQ(Row(trashed.ID)->ItemType, "Video");  // in the trash too
  EXPECT_TRUE(Trashed(trashed.ID));
  auto folder = Folder("/TV");
  ASSERT_TRUE(folder);
  EXPECT_EQ(Row(live.ID)->ParentID, folder->ID);
  EXPECT_EQ(Row(other.ID)->ParentID, folder->ID);
}

TEST_F(UnmatchTest, SeriesDissolvesIntoPlainVideos) {
  auto series = Series("100");
  auto s1 = Season("100", "s1", 1);
  auto s2 = Season("100", "s2", 2);
  auto e1 = Episode("100", "s1", 1, 1, "/TV/e1.mkv");
  auto e2 = Episode("100", "s2", 2, 1, "/TV/e2.mkv");
  // Reaches the episodes of both seasons in one call; afterwards no season or series row is left.
  ASSERT_OK(op_->UnmatchMedia(series.ID));
  for (uint64_t id : {series.ID, s1.ID, s2.ID}) EXPECT_TRUE(Gone(id)) << id;
  EXPECT_EQ(Row(e1.ID)->ItemType, "Video");
  EXPECT_EQ(Row(e2.ID)->ItemType, "Video");
}

// An unmatch reaches the episodes in the trash too, and keeps the rows
// above those it leaves: a restore brings each back as what its show became,
// a plain video of its folder or an episode under its season and series.
TEST_F(UnmatchTest, ATrashedEpisodeComesBackAsWhatItsShowBecame) {
  struct Case {
    std::string unmatched;  // "series" or "season" (its first season)
    int trashed_season;     // of the episode trashed before the unmatch
    bool video;             // what the trashed episode comes back as
    bool series_kept;       // in the trash with the episode
  } cases[] = {
      {"series", 2, true, false},
      {"season", 1, true, false},
      {"season", 2, false, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unmatched + " with a trashed episode of season " + std::to_string(c.trashed_season));
    // Each case has its own show and directory, 101 to 103, so rows left by an earlier case can't
    // keep a series alive or add a video to a folder.
    const std::string id = std::to_string(100 + ++n);
    const std::string dir = "/TV" + id;
    auto series = Series(id);
    auto s1 = Season(id, id + "-s1", 1);
    auto e1 = Episode(id, id + "-s1", 1, 1, dir + "/e1.mkv");
    const std::string season = id + "-s" + std::to_string(c.trashed_season);
    // When the trashed episode is in season 1, s2 is just another name for s1, so its own check
    // below runs only for season 2.
    auto s2 = c.trashed_season == 2 ? Season(id, season, 2) : s1;
    auto trashed = Episode(id, season, c.trashed_season, 2, dir + "/e2.mkv");
    // In season 1, e1 is still live and keeps the season out of the trash, hence a count of 1; in
    // season 2 the episode is the only one, so the season is trashed along with it.
    ASSERT_OK_AND_ASSIGN(auto count, op_->SoftDeleteMediaByIDs({trashed.ID}));
    EXPECT_EQ(count, c.trashed_season == 2 ? 2 : 1);  // the season goes with its last episode

    ASSERT_OK(op_->UnmatchMedia(c.unmatched == "series" ? series.ID : s1.ID));
    EXPECT_TRUE(Gone(s1.ID));
    // In the third case e1 becomes a video and the series has no live episode left. The trashed
    // episode of season 2 still needs it, so the series goes to the trash and isn't removed.
    EXPECT_EQ(Trashed(series.ID), c.series_kept);
    EXPECT_EQ(Gone(series.ID), !c.series_kept);
    if (c.trashed_season == 2) {
      EXPECT_EQ(Gone(s2.ID), c.unmatched == "series");
    }
    EXPECT_TRUE(Trashed(trashed.ID));
    EXPECT_EQ(Row(trashed.ID)->ItemType, c.video ? "Video" : "Episode");

    ASSERT_OK(op_->RestoreMediaByIDs({trashed.ID}));
    auto back = Row(trashed.ID);
    ASSERT_TRUE(Live(back->ID));
    if (c.video) {
      // The restored video joins e1 in the same directory; that makes two plain videos, so a
      // folder row now holds both.
      auto folder = Folder(dir);
      ASSERT_TRUE(folder);
      EXPECT_EQ(back->ParentID, folder->ID);
      EXPECT_EQ(Row(e1.ID)->ParentID, folder->ID);
      continue;
    }
    // The episode brings its season and series back from the trash, listed from the top down.
    ASSERT_OK_AND_ASSIGN(auto above, store().ListTVAncestors(user_, *back, false));
    std::vector<uint64_t> ids;
    for (const auto& row : above) ids.push_back(row.ID);
    EXPECT_EQ(ids, (std::vector<uint64_t>{series.ID, s2.ID}));
  }
}

TEST_F(UnmatchTest, VideosAreLeftAndFoldersRefused) {
  auto videos = Videos({"/d/a.mkv", "/d/b.mkv"});
  ASSERT_OK(op_->UnmatchMedia(videos[0].ID));
  // Unmatching a plain video succeeds but writes nothing, so UpdatedAt stays the same.
  EXPECT_EQ(Row(videos[0].ID)->UpdatedAt, videos[0].UpdatedAt);
  auto status = op_->UnmatchMedia(Folder("/d")->ID);
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().Is(command::kErrUnsupportedUnmatchItemType));
  EXPECT_EQ(status.error().message(), "unsupported media item type for unmatch: Directory");
  // An id that no row has must fail, not pass as nothing to do.
  EXPECT_FALSE(op_->UnmatchMedia(999999999));
}

}  // namespace rescrape_unmatch_test_cc
}  // namespace
}  // namespace media::testing
