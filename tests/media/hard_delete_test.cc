/*
 * Exercises the calls that remove media rows for good, as opposed to moving them to the trash.
 * Each test builds a small library with the fixture's helpers, runs one or more deletes through
 * op_, and then asks whether rows are gone, live or trashed. What differs between the calls is the
 * reach: some take trashed rows, some leave them, and relatives such as seasons, series and folder
 * items may go along. Returned counts and announced events are checked where they matter.
 */
#include <gtest/gtest.h>

#include "catalogue_writes_fixture.h"

namespace media::testing {
namespace {
namespace hard_delete_test_cc {

using HardDeleteTest = CatalogueWritesTest;

// The season and series go because no episode is left below them, yet the count stays 1: ancestors
// removed this way are not counted. The favourite on the season goes with its row.
TEST_F(HardDeleteTest, MissingLastEpisodeTakesItsSeasonAndSeries) {
  auto series = Series("100");
  auto season = Season("100", "s1", 1);
  auto episode = Episode("100", "s1", 1, 1, "/TV/S01E01.mkv");
  Favorite(season.ID);

  ASSERT_OK_AND_ASSIGN(int64_t count, op_->HardDeleteMissingMediaItems({episode}));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(Gone(episode.ID));
  EXPECT_TRUE(Gone(season.ID));
  EXPECT_TRUE(Gone(series.ID));
  EXPECT_FALSE(HasState(season.ID));
  auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "delete");
  EXPECT_EQ(events[0].ids, std::vector<uint64_t>{episode.ID});  // ancestors are not announced
}

// A trashed episode still counts as a child, so its season and series must stay.
TEST_F(HardDeleteTest, ATrashedSiblingKeepsTheSeason) {
  auto series = Series("100");
  auto season = Season("100", "s1", 1);
  auto gone = Episode("100", "s1", 1, 1, "/TV/S01E01.mkv");
  auto trashed = Episode("100", "s1", 1, 2, "/TV/S01E02.mkv");
  Trash({trashed.ID});

  ASSERT_OK_AND_ASSIGN(int64_t count, op_->HardDeleteMissingMediaItems({gone}));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(Gone(gone.ID));
  EXPECT_TRUE(Live(season.ID));
  EXPECT_TRUE(Live(series.ID));
  EXPECT_TRUE(Trashed(trashed.ID));
}

TEST_F(HardDeleteTest, OneSeasonGoesWhileTheSeriesKeepsAnother) {
  auto series = Series("100");
  auto s1 = Season("100", "s1", 1);
  auto s2 = Season("100", "s2", 2);
  auto e1 = Episode("100", "s1", 1, 1, "/TV/S01E01.mkv");
  auto e2 = Episode("100", "s2", 2, 1, "/TV/S02E01.mkv");

  ASSERT_TRUE(op_->HardDeleteMissingMediaItems({e1}));
  EXPECT_TRUE(Gone(s1.ID));
  EXPECT_TRUE(Live(s2.ID));
  EXPECT_TRUE(Live(series.ID));
  EXPECT_TRUE(Live(e2.ID));
}

// Downwards everything is counted, trashed rows too: one series, one season and two episodes make
// 4.
TEST_F(HardDeleteTest, MissingSeriesTakesItsSeasonsAndEpisodes) {
  auto series = Series("100");
  auto season = Season("100", "s1", 1);
  auto e1 = Episode("100", "s1", 1, 1, "/TV/S01E01.mkv");
  auto e2 = Episode("100", "s1", 1, 2, "/TV/S01E02.mkv");
  Trash({e2.ID});
  ASSERT_OK_AND_ASSIGN(int64_t count, op_->HardDeleteMissingMediaItems({series}));
  EXPECT_EQ(count, 4);
  for (uint64_t id : {series.ID, season.ID, e1.ID, e2.ID}) EXPECT_TRUE(Gone(id)) << id;
}

// Two videos in one folder share a folder item as parent. With one left that item is removed and
// the survivor's ParentID returns to 0; the count covers only the video.
TEST_F(HardDeleteTest, RemovingOneOfTwoVideosDissolvesTheFolderItem) {
  auto videos = Videos({"/clips/a.mp4", "/clips/b.mp4"});
  auto folder = Folder("/clips");
  ASSERT_TRUE(folder);
  ASSERT_EQ(Row(videos[1].ID)->ParentID, folder->ID);

  ASSERT_OK_AND_ASSIGN(int64_t count, op_->HardDeleteMissingMediaItems({videos[0]}));
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(Folder("/clips"));
  EXPECT_EQ(Row(videos[1].ID)->ParentID, 0u);
}

TEST_F(HardDeleteTest, NothingToDeleteDoesNothing) {
  ASSERT_OK_AND_ASSIGN(int64_t count, op_->HardDeleteMissingMediaItems({}));
  EXPECT_EQ(count, 0);
  domain::MediaItem folder_only = Item(domain::kMediaItemTypeDirectory, "x", "/x");
  folder_only.ID = 12345;
  ASSERT_OK_AND_ASSIGN(count, op_->HardDeleteMissingMediaItems({folder_only}));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(Events().empty());
}

// Only rows are deleted, never the files on disk. The count of 2 is out and libx, as "/lib/" must
// match a whole folder name; the trashed row is neither counted nor removed.
TEST_F(HardDeleteTest, OutsideLibraryPathsLeavesTrashAndFilesAlone) {
  Touch("lib/in.mkv");
  Touch("else/out.mkv");
  auto in = Movie("1", "/lib/in.mkv");
  auto out = Movie("2", "/else/out.mkv");
  auto libx = Movie("3", "/libx/near.mkv");  // a sibling folder sharing the prefix
  auto trashed = Movie("4", "/else/trashed.mkv");
  Trash({trashed.ID});

  ASSERT_OK_AND_ASSIGN(int64_t outside, op_->DeleteMediaOutsideLibraryPaths({"/lib/"}));
  EXPECT_EQ(outside, 2);
  EXPECT_TRUE(Live(in.ID));
  EXPECT_TRUE(Gone(out.ID));
  EXPECT_TRUE(Gone(libx.ID));
  EXPECT_TRUE(Trashed(trashed.ID));
  EXPECT_TRUE(std::filesystem::exists(Home() + "/else/out.mkv"));

  // With no library paths every live row is outside, so the last one goes too.
  ASSERT_OK_AND_ASSIGN(outside, op_->DeleteMediaOutsideLibraryPaths({}));
  EXPECT_EQ(outside, 1);
  EXPECT_TRUE(Gone(in.ID));
  EXPECT_TRUE(Trashed(trashed.ID));
  EXPECT_TRUE(std::filesystem::exists(Home() + "/lib/in.mkv"));
}

// Unlike the delete by outside paths, this one also takes trashed rows. The series and season
// follow their only episode, the folder item follows its videos, and "/lib2" is untouched.
TEST_F(HardDeleteTest, LibraryPathTakesTrashedRowsAndEpisodeAncestors) {
  auto series = Series("100");
  auto season = Season("100", "s1", 1);
  auto episode = Episode("100", "s1", 1, 1, "/lib/TV/S01E01.mkv");
  auto trashed = Movie("1", "/lib/film.mkv");
  Trash({trashed.ID});
  auto other = Movie("2", "/lib2/film.mkv");
  auto videos = Videos({"/lib/clips/a.mp4", "/lib/clips/b.mp4"});

  ASSERT_OK(op_->DeleteMediaByLibraryPath("/lib"));
  for (uint64_t id : {series.ID, season.ID, episode.ID, trashed.ID, videos[0].ID, videos[1].ID}) {
    EXPECT_TRUE(Gone(id)) << id;
  }
  EXPECT_FALSE(Folder("/lib/clips"));
  EXPECT_TRUE(Live(other.ID));
}

// Ids that belong to another user, are trashed or do not exist are skipped without an error, so
// success does not mean that a row was deleted.
TEST_F(HardDeleteTest, ByIDsOnlyLiveRowsOfTheUser) {
  auto live = Movie("1", "/a.mkv");
  auto trashed = Movie("2", "/b.mkv");
  Trash({trashed.ID});
  auto other_user = NewOperator("someone-else");
  ASSERT_OK(other_user->DeleteMediaByIDs({live.ID}));
  EXPECT_TRUE(Live(live.ID));

  ASSERT_OK(op_->DeleteMediaByIDs({live.ID, trashed.ID, 999999999}));
  EXPECT_TRUE(Gone(live.ID));
  EXPECT_TRUE(Trashed(trashed.ID));
  ASSERT_OK(op_->DeleteMediaByIDs({}));
}

TEST_F(HardDeleteTest, DebugWipes) {
  auto movie = Movie("1", "/a.mkv");
  auto videos = Videos({"/clips/a.mp4", "/clips/b.mp4"});
  // A lone video gets no folder item, so this adds nothing to the count of 3 below.
  auto trashed_video = Videos({"/c.mp4"}).front();
  Trash({trashed_video.ID});

  ASSERT_OK_AND_ASSIGN(int64_t count, op_->DeleteOtherMediaItemsForDebug());
  EXPECT_EQ(count, 3);  // two videos and their folder item
  EXPECT_TRUE(Live(movie.ID));
  EXPECT_TRUE(Trashed(trashed_video.ID));
  ASSERT_OK_AND_ASSIGN(count, op_->DeleteOtherMediaItemsForDebug());
  EXPECT_EQ(count, 0);

  ASSERT_OK(op_->DeleteAllMediaItems());
  ASSERT_OK_AND_ASSIGN(int64_t left, store().CountAllMediaItems(user_));
  EXPECT_EQ(left, 0);
  auto events = Events();
  ASSERT_GE(events.size(), 2u);
  // Only the last two events are compared, whatever was sent before them. A refresh carries no
  // ids, unlike the "delete" event of a missing item.
  EXPECT_EQ(events[events.size() - 2].type, "refresh");
  EXPECT_TRUE(events[events.size() - 2].ids.empty());
  EXPECT_EQ(events.back().type, "refresh");
  EXPECT_TRUE(events.back().ids.empty());
}

}  // namespace hard_delete_test_cc
}  // namespace
}  // namespace media::testing
