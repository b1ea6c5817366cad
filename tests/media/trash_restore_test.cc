/*
 * Moves catalogue rows to the trash and back through the fixture's operator, by id and by path,
 * and reads the outcome from the database. A test inserts rows, calls a soft delete or restore,
 * then compares the returned count with which rows are live, trashed or gone. Trashing and
 * restoring reach beyond the ids given: up to a season and series, down a tree or folder, and into
 * folder items, which are removed and rebuilt instead of kept in the trash. Some tests also read
 * the recorded events, whose ids must match the rows the call changed.
 */
#include <gtest/gtest.h>

#include "catalogue_writes_fixture.h"
#include "media/command/delete_errors.h"

namespace media::testing {
namespace {
namespace trash_restore_test_cc {

using TrashRestoreTest = CatalogueWritesTest;

// The episode is the last one below its season, and the season the last one below its series, so
// one id trashes three rows. The favourite set first gives the episode a state row, which has to
// survive the trash. The delete event lists the rows from the bottom up: episode, season, series.
// For the refresh event just the number of ids is checked, so its order is left open here.
TEST_F(TrashRestoreTest, LastEpisodeTakesSeasonAndSeriesAndRestoreBringsThemBack) {
  auto series = Series("100");
  auto season = Season("100", "s1", 1);
  auto episode = Episode("100", "s1", 1, 1, "/TV/e1.mkv");
  Favorite(episode.ID);

  ASSERT_OK_AND_ASSIGN(int64_t trashed, op_->SoftDeleteMediaByIDs({episode.ID}));
  EXPECT_EQ(trashed, 3);
  for (uint64_t id : {series.ID, season.ID, episode.ID}) EXPECT_TRUE(Trashed(id)) << id;
  EXPECT_TRUE(HasState(episode.ID));

  ASSERT_OK_AND_ASSIGN(int64_t restored, op_->RestoreMediaByIDs({episode.ID}));
  EXPECT_EQ(restored, 3);
  for (uint64_t id : {series.ID, season.ID, episode.ID}) EXPECT_TRUE(Live(id)) << id;

  auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, "delete");
  EXPECT_EQ(events[0].ids, (std::vector<uint64_t>{episode.ID, season.ID, series.ID}));
  EXPECT_EQ(events[1].type, "refresh");
  EXPECT_EQ(events[1].ids.size(), 3u);
}

TEST_F(TrashRestoreTest, OneOfTwoEpisodesGoesAlone) {
  auto series = Series("100");
  auto season = Season("100", "s1", 1);
  auto e1 = Episode("100", "s1", 1, 1, "/TV/e1.mkv");
  auto e2 = Episode("100", "s1", 1, 2, "/TV/e2.mkv");
  // The same id given twice counts once. The second episode is still live, so neither season nor
  // series is left empty and the count stays at 1.
  ASSERT_OK_AND_ASSIGN(int64_t trashed, op_->SoftDeleteMediaByIDs({e1.ID, e1.ID}));
  EXPECT_EQ(trashed, 1);
  EXPECT_TRUE(Live(season.ID));
  EXPECT_TRUE(Live(series.ID));
  EXPECT_TRUE(Live(e2.ID));
}

TEST_F(TrashRestoreTest, SeriesTakesItsTreeAndASeasonRestoreBringsItsSeries) {
  auto series = Series("100");
  auto s1 = Season("100", "s1", 1);
  auto s2 = Season("100", "s2", 2);
  auto e1 = Episode("100", "s1", 1, 1, "/TV/e1.mkv");
  auto e2 = Episode("100", "s2", 2, 1, "/TV/e2.mkv");
  ASSERT_OK_AND_ASSIGN(int64_t trashed, op_->SoftDeleteMediaByIDs({series.ID}));
  // One series, two seasons and two episodes make 5.
  EXPECT_EQ(trashed, 5);

  // Restoring a season works in both directions: down to its episode and up to the series it needs
  // above it. The other season was trashed by the same call but is not on that path, so it and its
  // episode stay in the trash.
  ASSERT_OK_AND_ASSIGN(int64_t restored, op_->RestoreMediaByIDs({s1.ID}));
  EXPECT_EQ(restored, 3);  // the season, its episode and its series
  EXPECT_TRUE(Live(series.ID));
  EXPECT_TRUE(Live(e1.ID));
  EXPECT_TRUE(Trashed(s2.ID));
  EXPECT_TRUE(Trashed(e2.ID));
}

TEST_F(TrashRestoreTest, FolderItemTakesEverythingBelowItsFolder) {
  auto top = Videos({"/a/x.mkv", "/a/y.mkv"});
  auto nested = Videos({"/a/b/p.mkv", "/a/b/q.mkv"});
  auto film = Movie("1", "/a/b/c/film.mkv");
  // This path starts with the characters "/a" but lies in another folder. A plain prefix match
  // without the separating slash would trash it too.
  auto outside = Movie("2", "/ab/film.mkv");
  auto folder = Folder("/a");
  ASSERT_TRUE(folder);
  ASSERT_TRUE(Folder("/a/b"));

  ASSERT_OK_AND_ASSIGN(int64_t trashed, op_->SoftDeleteMediaByIDs({folder->ID}));
  // Two videos in /a, two in /a/b and the film in /a/b/c make 5. The folder items of /a and /a/b
  // are removed as well but do not add to the count.
  EXPECT_EQ(trashed, 5);
  for (const auto& v : {top[0], top[1], nested[0], nested[1], film}) EXPECT_TRUE(Trashed(v.ID)) << v.Path;
  EXPECT_TRUE(Live(outside.ID));
  EXPECT_TRUE(Gone(folder->ID));
  EXPECT_FALSE(Folder("/a/b"));

  // Restoring two videos of one folder rebuilds its folder item.
  ASSERT_OK(op_->RestoreMediaByIDs({nested[0].ID, nested[1].ID}));
  auto rebuilt = Folder("/a/b");
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(Row(nested[0].ID)->ParentID, rebuilt->ID);
  EXPECT_EQ(Row(nested[1].ID)->ParentID, rebuilt->ID);
  // One video alone stays at top level.
  ASSERT_OK(op_->RestoreMediaByIDs({top[0].ID}));
  EXPECT_EQ(Row(top[0].ID)->ParentID, 0u);
  EXPECT_FALSE(Folder("/a"));
}

// A single remaining video does not keep a folder item. The item is deleted outright, not trashed,
// and the remaining video must get parent 0, or it would point at a row that no longer exists.
TEST_F(TrashRestoreTest, TrashOneOfTwoVideosDissolvesTheFolderItem) {
  auto videos = Videos({"/clips/a.mkv", "/clips/b.mkv"});
  auto folder = Folder("/clips");
  ASSERT_OK(op_->SoftDeleteMediaByIDs({videos[0].ID}));
  EXPECT_TRUE(Gone(folder->ID));
  EXPECT_EQ(Row(videos[1].ID)->ParentID, 0u);
}

TEST_F(TrashRestoreTest, ByPaths) {
  auto a = Movie("1", "/a/b/x.mkv");
  auto abc = Movie("2", "/a/bc/y.mkv");
  auto root = Movie("3", "/z.mkv");
  auto series = Series("100");
  // The folder, written with a trailing slash, and the file inside it name the same row, which
  // counts once. /a/bc/y.mkv is not below /a/b and stays live.
  ASSERT_OK_AND_ASSIGN(int64_t trashed, op_->SoftDeleteMediaByPaths({"/a/b/", "/a/b/x.mkv"}));
  EXPECT_EQ(trashed, 1);
  EXPECT_TRUE(Live(abc.ID));
  ASSERT_OK_AND_ASSIGN(trashed, op_->SoftDeleteMediaByPaths({"/"}));
  // The root path covers every file, but x.mkv is already in the trash, so just y.mkv and z.mkv
  // are counted.
  EXPECT_EQ(trashed, 2);
  EXPECT_TRUE(Trashed(root.ID));
  EXPECT_TRUE(Live(series.ID));  // rows without a file are not below any path
  ASSERT_OK_AND_ASSIGN(trashed, op_->SoftDeleteMediaByPaths({"/nothing/here"}));
  EXPECT_EQ(trashed, 0);
  // Three calls ran but two events exist: a call that trashes nothing sends none.
  EXPECT_EQ(Events().size(), 2u);
}

// Trashed copies of one file restored together leave one live row, the one
// the file is looked up by, holding what the user set on each.
TEST_F(TrashRestoreTest, CopiesOfOneFileRestoredTogetherLeaveOneRow) {
  auto video = Insert(Item(domain::kMediaItemTypeVideo, "a", "/m/a.mkv"));
  Favorite(video.ID);
  // The video is trashed before the film takes the same path, so the two rows are not live
  // together. The film is trashed later, which leaves two trashed copies of /m/a.mkv.
  Trash({video.ID});
  auto film = Movie("550", "/m/a.mkv");
  ASSERT_TRUE(store().UpsertWatchProgress(user_, film.ID, 600, std::chrono::system_clock::now(), std::nullopt));
  auto other = Movie("551", "/m/b.mkv");
  Trash({film.ID, other.ID});

  ASSERT_OK_AND_ASSIGN(int64_t restored, op_->RestoreMediaByIDs({video.ID, film.ID, other.ID}));
  // The count covers the three rows asked for, although the video's row is merged into the film's
  // and then gone. The refresh event below names just the two rows that are live afterwards.
  EXPECT_EQ(restored, 3);
  EXPECT_TRUE(Gone(video.ID));
  EXPECT_TRUE(Live(film.ID));
  EXPECT_TRUE(Live(other.ID));
  ASSERT_OK_AND_ASSIGN(auto state, store().FindMediaState(user_, film.ID));
  ASSERT_TRUE(state.has_value());
  // The progress was stored on the film and the favourite on the video; the remaining row has to
  // hold both.
  EXPECT_EQ(state->ProgressSeconds, 600);
  EXPECT_TRUE(state->FavoriteAt);
  auto events = Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, "refresh");
  EXPECT_EQ(events.back().ids, (std::vector<uint64_t>{film.ID, other.ID}));
}

TEST_F(TrashRestoreTest, RefusedRequestsChangeNothing) {
  auto videos = Videos({"/d/a.mkv", "/d/b.mkv"});
  auto movie = Movie("1", "/m.mkv");
  Trash({movie.ID});
  auto folder = Folder("/d");

  // The movie id comes first and could be restored by itself. The folder id makes the whole
  // request fail, so the movie must still be in the trash afterwards.
  auto restore_folder = op_->RestoreMediaByIDs({movie.ID, folder->ID});
  ASSERT_FALSE(restore_folder);
  EXPECT_TRUE(restore_folder.error().Is(command::kErrUnsupportedDeleteItemType));
  EXPECT_EQ(restore_folder.error().message(), "unsupported media item type for delete: Directory");
  EXPECT_TRUE(Trashed(movie.ID));

  // Two of these requests pair a valid entry with a bad one: a trashed movie with id 0, and /d
  // with a blank path. The checks after the loop show that the valid half was not carried out
  // either.
  struct Case {
    std::function<util::Result<int64_t>()> call;
    std::string error;
  } cases[] = {
      {[&] { return op_->SoftDeleteMediaByIDs({}); }, "invalid media delete request: ids is required"},
      {[&] {
         return op_->RestoreMediaByIDs({movie.ID, 0});
       },
       "invalid media delete request: media id must be greater than 0"},
      {[&] { return op_->SoftDeleteMediaByPaths({}); }, "invalid media delete request: paths is required"},
      {[&] {
         return op_->SoftDeleteMediaByPaths({"/d", " "});
       },
       "invalid media delete request: path is required"},
  };
  for (const auto& c : cases) {
    auto got = c.call();
    ASSERT_FALSE(got) << c.error;
    EXPECT_EQ(got.error().message(), c.error);
    EXPECT_TRUE(got.error().Is(command::kErrInvalidMediaDeleteRequest));
  }
  EXPECT_TRUE(Trashed(movie.ID));
  EXPECT_TRUE(Live(videos[0].ID));

  // Another user's ids match nothing.
  ASSERT_OK_AND_ASSIGN(int64_t count, NewOperator("someone-else")->SoftDeleteMediaByIDs({videos[0].ID}));
  // Ids of another user give a count of 0, not an error.
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(Live(videos[0].ID));
}

}  // namespace trash_restore_test_cc
}  // namespace
}  // namespace media::testing
