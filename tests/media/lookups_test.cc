/*
 * Checks the store's read queries against small catalogues: by path, by type and id, by folder and
 * by parent. Each test inserts rows, runs several lookups and compares the returned paths, titles
 * or ids, often with their order. Recurring themes are which rows count as file-backed, whether
 * trashed or held rows are seen, and that one user's rows stay hidden from another. Some checks
 * rely on rows that earlier steps trashed or re-parented, so the steps cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "media/domain/media_item_type.h"
#include "media/store/errors.h"
#include "media/store/path_rule.h"

namespace media::store {
namespace {
namespace lookups_test_cc {

using domain::MediaItem;
using testing::CatalogueTest;
namespace d = domain;

std::vector<std::string> Paths(const std::vector<MediaItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.Path);
  return out;
}
using S = std::vector<std::string>;

class LookupsTest : public CatalogueTest {};

// In SQL LIKE, underscore and percent are wildcards and the backslash escapes. Each such path has
// a lookalike that a pattern could match by mistake: "/a_b" and "/aXb", "/a%" and "/abc", "/b\s"
// and "/bxs". "/films2" would be caught by a bare prefix match.
TEST_F(LookupsTest, PathRuleIsLiteral) {
  auto items =
      Insert({Item(d::kMediaItemTypeMovie, "m", "/films"), Item(d::kMediaItemTypeMovie, "m", "/films/x.mkv"),
              Item(d::kMediaItemTypeMovie, "m", "/films2/x.mkv"), Item(d::kMediaItemTypeVideo, "v", "/a_b/c.mkv"),
              Item(d::kMediaItemTypeVideo, "v", "/aXb/c.mkv"), Item(d::kMediaItemTypeVideo, "v", "/a%/d.mkv"),
              Item(d::kMediaItemTypeVideo, "v", "/abc/d.mkv"), Item(d::kMediaItemTypeVideo, "v", "/b\\s/e.mkv"),
              Item(d::kMediaItemTypeVideo, "v", "/bxs/e.mkv"), Item(d::kMediaItemTypeDirectory, "d", "/films/sub")});
  struct Case {
    std::string dir;
    S want;
  } cases[] = {
      {"/films", {"/films", "/films/x.mkv"}},
      {"/films/", {"/films", "/films/x.mkv"}},
      {"/a_b", {"/a_b/c.mkv"}},
      {"/a%", {"/a%/d.mkv"}},
      {"/b\\s", {"/b\\s/e.mkv"}},
  };
  for (const auto& c : cases) {
    // A library path covers the row at the path itself and those below it, with or without a
    // trailing slash. The count has to agree with the list, films included.
    ASSERT_OK_AND_ASSIGN(auto got, store().GetMediaItemsByLibraryPath(user_, c.dir, false));
    EXPECT_EQ(Paths(got), c.want) << c.dir;
    ASSERT_OK_AND_ASSIGN(auto count, store().GetLibraryVideoCountByPath(user_, c.dir));
    EXPECT_EQ(count, c.want.size()) << c.dir;
  }
  ASSERT_OK_AND_ASSIGN(auto outside, store().GetMediaItemsOutsideLibraryPaths(user_, {"/films", "/a_b"}, false));
  EXPECT_EQ(Paths(outside), (S{"/films2/x.mkv", "/aXb/c.mkv", "/a%/d.mkv", "/abc/d.mkv", "/b\\s/e.mkv", "/bxs/e.mkv"}));
  // With no library paths every file-backed row is outside: nine of the ten, the folder being left
  // out.
  ASSERT_OK_AND_ASSIGN(auto all, store().GetMediaItemsOutsideLibraryPaths(user_, {}, false));
  EXPECT_EQ(all.size(), 9u);
  auto outside_paths = Paths(outside);
  // The rule in memory must give the same verdict as the query for each row, or callers of the two
  // would treat one row differently.
  for (const auto& item : all) {
    bool listed = std::find(outside_paths.begin(), outside_paths.end(), item.Path) != outside_paths.end();
    EXPECT_EQ(IsMediaItemOutsideLibraryPaths(item.ItemType, item.Path, {"/films", "/a_b"}), listed) << item.Path;
  }
  // Series and folders do not count as outside, even with a path beyond the libraries.
  EXPECT_FALSE(IsMediaItemOutsideLibraryPaths(d::kMediaItemTypeSeries, "/elsewhere", {"/films"}));
  EXPECT_FALSE(IsMediaItemOutsideLibraryPaths(d::kMediaItemTypeDirectory, "/elsewhere", {"/films"}));
  EXPECT_TRUE(IsMediaItemOutsideLibraryPaths(d::kMediaItemTypeVideo, "/x", {}));

  ASSERT_OK_AND_ASSIGN(auto by_paths, store().ListFileBackedMediaByPaths(user_, {"/films/", "/a_b"}, false));
  EXPECT_EQ(Paths(by_paths), (S{"/films", "/films/x.mkv", "/a_b/c.mkv"}));
  // "/" takes in everything, and the file that both paths cover is returned once.
  ASSERT_OK_AND_ASSIGN(auto by_root, store().ListFileBackedMediaByPaths(user_, {"/films/x.mkv", "/"}, false));
  EXPECT_EQ(Paths(by_root), Paths(all));
  ASSERT_OK_AND_ASSIGN(auto theirs, store().ListFileBackedMediaByPaths(NewUser(), {"/"}, false));
  EXPECT_TRUE(theirs.empty());
  // An empty list selects nothing here, the reverse of the outside query above.
  ASSERT_OK_AND_ASSIGN(auto none, store().ListFileBackedMediaByPaths(user_, {}, false));
  EXPECT_TRUE(none.empty());
  // Unknown ids are passed over, and the result does not follow the order of the request.
  ASSERT_OK_AND_ASSIGN(auto by_ids, store().ListMediaByIDs(user_, {items[2].ID, items[0].ID, 999999999}, false));
  EXPECT_EQ(Paths(by_ids), (S{"/films", "/films2/x.mkv"}));
  ASSERT_OK_AND_ASSIGN(auto foreign, store().ListMediaByIDs(NewUser(), {items[0].ID}, false));
  EXPECT_TRUE(foreign.empty());
}

TEST_F(LookupsTest, FindersAndPreferredFileRow) {
  MediaItem s1 = Item(d::kMediaItemTypeSeries, "old");
  s1.TmdbID = "7";
  // Two series share one TMDB id; the first one stored is found until it is trashed.
  MediaItem s2 = s1;
  s2.Title = "new";
  MediaItem episode = Item(d::kMediaItemTypeEpisode, "e", "/same.mkv");
  MediaItem video = Item(d::kMediaItemTypeVideo, "v", "/same.mkv");
  MediaItem series_path = Item(d::kMediaItemTypeSeries, "s", "/series-only");
  auto items = Insert({s1, s2, video, series_path});
  // The file's plain-video row went to the trash before its episode row came.
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {items[2].ID}));
  items.push_back(Insert(episode));

  ASSERT_OK_AND_ASSIGN(auto found,
                       store().FindMediaItemByTypeAndTmdbID(user_, "Series", "7", media::store::RowsSeen::kShown));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Title, "old");
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {items[0].ID}));
  ASSERT_OK_AND_ASSIGN(auto live,
                       store().FindMediaItemByTypeAndTmdbID(user_, "Series", "7", media::store::RowsSeen::kShown));
  EXPECT_EQ(live->Title, "new");
  ASSERT_OK_AND_ASSIGN(auto with_trash,
                       store().FindMediaItemByTypeAndTmdbID(user_, "Series", "7", media::store::RowsSeen::kAll));
  EXPECT_EQ(with_trash->Title, "new") << "a shown row before a trashed one";
  // Held, the new row is seen by those that look for held rows, still
  // before the trashed one.
  ASSERT_TRUE(pool_->Exec("UPDATE media_items SET gone_at = now() WHERE id = $1", {std::to_string(items[1].ID)}));
  ASSERT_OK_AND_ASSIGN(auto shown,
                       store().FindMediaItemByTypeAndTmdbID(user_, "Series", "7", media::store::RowsSeen::kShown));
  EXPECT_FALSE(shown.has_value());
  for (auto seen : {media::store::RowsSeen::kShownOrHeld, media::store::RowsSeen::kAll}) {
    ASSERT_OK_AND_ASSIGN(auto held, store().FindMediaItemByTypeAndTmdbID(user_, "Series", "7", seen));
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->Title, "new");
  }
  ASSERT_TRUE(pool_->Exec("UPDATE media_items SET gone_at = NULL WHERE id = $1", {std::to_string(items[1].ID)}));
  ASSERT_OK_AND_ASSIGN(auto missing,
                       store().FindMediaItemByTypeAndTmdbID(user_, "Movie", "7", media::store::RowsSeen::kAll));
  EXPECT_FALSE(missing.has_value());

  ASSERT_OK_AND_ASSIGN(
      auto no_dir, store().FindMediaItemByTypeAndPath(user_, "Directory", "/same.mkv", media::store::RowsSeen::kShown));
  EXPECT_FALSE(no_dir.has_value());
  ASSERT_OK_AND_ASSIGN(auto by_path,
                       store().FindMediaItemByTypeAndPath(user_, "Video", "/same.mkv", media::store::RowsSeen::kAll));
  EXPECT_EQ(by_path->ID, items[2].ID);

  // Trashed rows are admitted here, so both rows of the file compete and the episode is preferred
  // over the plain video.
  ASSERT_OK_AND_ASSIGN(auto preferred, store().GetFileBackedMediaByPath(user_, "/same.mkv", true));
  EXPECT_EQ(preferred.ItemType, "Episode");
  // A series with a path is still not file-backed, so the lookup reports not found.
  auto not_file = store().GetFileBackedMediaByPath(user_, "/series-only", false);
  ASSERT_FALSE(not_file);
  EXPECT_TRUE(not_file.error().Is(kErrRecordNotFound));

  ASSERT_OK_AND_ASSIGN(auto files, store().ListFileBackedMediaItems(user_));
  EXPECT_EQ(files.size(), 1u);
}

TEST_F(LookupsTest, LibraryTopLevelDisplayItems) {
  MediaItem series = Item(d::kMediaItemTypeSeries, "Show", "");
  series.TmdbID = series.TopTmdbID = "50";
  MediaItem season = Item(d::kMediaItemTypeSeason, "Show S1");
  season.TmdbID = "51", season.TopTmdbID = season.ParentTmdbID = "50";
  MediaItem episode = Item(d::kMediaItemTypeEpisode, "E1", "/lib/show/e1.mkv");
  episode.TmdbID = "52", episode.ParentTmdbID = "51", episode.TopTmdbID = "50";
  MediaItem other_series = Item(d::kMediaItemTypeSeries, "Elsewhere");
  other_series.TmdbID = "60";
  // The copy moves to "/lib2" under series 60, so that "Elsewhere" has an episode outside the
  // library only. A match on the bare prefix "/lib" would bring it in.
  MediaItem far_episode = episode;
  far_episode.Path = "/lib2/e.mkv", far_episode.TopTmdbID = "60";
  auto items = Insert(
      {series, season, episode, other_series, far_episode, Item(d::kMediaItemTypeMovie, "Film", "/lib/f.mkv"),
       Item(d::kMediaItemTypeDirectory, "Folder", "/lib/dir"), Item(d::kMediaItemTypeVideo, "Inner", "/lib/dir/i.mp4"),
       Item(d::kMediaItemTypeVideo, "Beside", "/lib/b.mp4")});
  ASSERT_OK(store().UpdateMediaParentID(user_, items[7].ID, items[6].ID));
  ASSERT_OK_AND_ASSIGN(auto top, store().ListLibraryTopLevelDisplayMedia(user_, "/lib/", false));
  std::vector<std::string> titles;
  for (const auto& item : top) titles.push_back(item.Title);
  // The series is listed through its episode under "/lib", since its own path is empty, while its
  // season and episode are not listed. "Inner" is hidden by its parent folder. The folder leads
  // although "Beside" sorts before it by name.
  EXPECT_EQ(titles, (S{"Folder", "Beside", "Film", "Show"}));
}

TEST_F(LookupsTest, FolderItemsAndStats) {
  auto items =
      Insert({Item(d::kMediaItemTypeDirectory, "dir", "/a"), Item(d::kMediaItemTypeVideo, "v2", "/a/x.mkv"),
              Item(d::kMediaItemTypeVideo, "v1", "/a/y.mkv"), Item(d::kMediaItemTypeDirectory, "sub", "/a/b"),
              Item(d::kMediaItemTypeVideo, "deep", "/a/b/z.mkv"), Item(d::kMediaItemTypeVideo, "top", "/a/t.mkv")});
  // "deep" and "top" get no parent, so the lookups by parent must not return them.
  for (size_t i : {1, 2, 3}) ASSERT_OK(store().UpdateMediaParentID(user_, items[i].ID, items[0].ID));

  ASSERT_OK_AND_ASSIGN(auto children, store().ListMediaByParentID(user_, items[0].ID));
  std::vector<std::string> titles;
  for (const auto& c : children) titles.push_back(c.Title);
  EXPECT_EQ(titles, (S{"sub", "v1", "v2"}));
  // Only the two linked videos come back here, and not by title; the counts below take in the
  // sub-folder as well.
  ASSERT_OK_AND_ASSIGN(auto videos, store().ListDirectVideoChildren(user_, items[0].ID));
  EXPECT_EQ(IDs(videos), (std::vector<uint64_t>{items[1].ID, items[2].ID}));
  ASSERT_OK_AND_ASSIGN(auto count, store().CountDirectChildren(user_, items[0].ID));
  EXPECT_EQ(count, 3);
  ASSERT_OK_AND_ASSIGN(auto direct, store().ListDirectChildren(user_, items[0].ID));
  EXPECT_EQ(direct.size(), 3u);

  // The limit of 1 holds per parent, and "v1" wins over "v2" although it was stored later. The
  // sub-folder has no entry, as "deep" was not linked to it.
  ASSERT_OK_AND_ASSIGN(auto previews,
                       store().ListMediaPreviewChildrenByParentIDs(user_, {items[0].ID, items[3].ID}, 1));
  ASSERT_EQ(previews.size(), 1u) << "sub-folders are never previews; a parent without videos has no entry";
  ASSERT_EQ(previews[items[0].ID].size(), 1u);
  EXPECT_EQ(previews[items[0].ID][0].Title, "v1");
  // A limit of 0 yields no previews rather than all of them.
  ASSERT_OK_AND_ASSIGN(auto no_limit, store().ListMediaPreviewChildrenByParentIDs(user_, {items[0].ID}, 0));
  EXPECT_TRUE(no_limit.empty());

  // The two linked videos also lie directly in "/a" but are left out because they have a parent,
  // and "/a/b/z.mkv" lies too deep.
  ASSERT_OK_AND_ASSIGN(auto exact, store().ListVideoItemsByExactParentPath(user_, "/a/"));
  EXPECT_EQ(Paths(exact), (S{"/a/t.mkv"}));
  ASSERT_OK_AND_ASSIGN(auto exact_count, store().CountTopLevelVideosByExactParentPath(user_, "/a"));
  EXPECT_EQ(exact_count, 1);
  ASSERT_OK_AND_ASSIGN(auto eligible, store().ListTopLevelDirectoryEligibleChildrenByPath(user_, "/"));
  EXPECT_EQ(Paths(eligible), (S{"/a"}));

  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, IDs(items)));
  ASSERT_OK_AND_ASSIGN(auto stats, store().GetDirectoryDatabaseStats(user_, "/a/"));
  // Six rows less "/a" itself; the sub-folder row is counted along with the four videos.
  EXPECT_EQ(stats.FileCount, 5) << "strictly below the folder, trash included";
  ASSERT_TRUE(stats.LastUpdate.has_value());
  ASSERT_OK_AND_ASSIGN(auto empty, store().GetDirectoryDatabaseStats(user_, "/nothing"));
  // The time of the last update is omitted from the JSON when no row matched.
  EXPECT_EQ(util::DumpJson(empty), R"({"fileCount":0})");
}

}  // namespace lookups_test_cc
}  // namespace
}  // namespace media::store
