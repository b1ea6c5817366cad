/*
 * Checks how the media store turns a user's flat file rows into the view of one folder: the
 * sub-folders read from the paths, and the items lying directly in it. NaturalLess is tested on
 * its own first, as the item orders expected later also need digits compared by value. The other
 * tests insert rows, ask GetMediaFolderView for a path and compare names, paths and titles with
 * fixed lists, which settles sorting, paging, path clean-up and which rows count.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue_fixture.h"
#include "media/domain/media_item_type.h"
#include "media/domain/natural_order.h"

namespace media::store {
namespace {
namespace folder_view_test_cc {

using domain::MediaItem;
using testing::CatalogueTest;
namespace d = domain;
using S = std::vector<std::string>;

// Leading zeros decide between equal numbers before the text after them is read: "x007y" is not
// less than "x7z" though y precedes z, because "7" goes before "007". Outside digit runs the bytes
// decide, so "B" precedes "a".
TEST(NaturalOrder, DigitsByValue) {
  struct Case {
    const char *a, *b;
    bool less;
  } cases[] = {{"Episode 2", "Episode 10", true},
               {"Episode 10", "Episode 2", false},
               {"2", "02", true},
               {"02", "2", false},
               {"1a", "a1", true},
               {"abc", "abcd", true},
               {"abc", "abc", false},
               {"B", "a", true},
               {"x007y", "x7z", false}};
  for (const auto& c : cases) EXPECT_EQ(d::NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

class FolderViewTest : public CatalogueTest {};

TEST_F(FolderViewTest, DirsItemsSortAndPage) {
  MediaItem e10 = Item(d::kMediaItemTypeEpisode, "Episode 10", "/tv/Show.S01E10.mkv");
  MediaItem e2 = Item(d::kMediaItemTypeEpisode, "Episode 2", "/tv/Show.S01E2.mkv");
  MediaItem blank = Item(d::kMediaItemTypeMovie, " ", "/tv/z.mkv");
  blank.OriginalTitle = "Episode 1";
  Insert({e10, e2, blank, Item(d::kMediaItemTypeVideo, "same", "/tv/Season 10/a.mkv"),
          Item(d::kMediaItemTypeVideo, "same", "/tv/Season 2/b.mkv"), Item(d::kMediaItemTypeMovie, "m", "/tv/B/x.mkv"),
          Item(d::kMediaItemTypeMovie, "m", "/tv/a//y.mkv"), Item(d::kMediaItemTypeDirectory, "dir", "/tv/onlydir"),
          Item(d::kMediaItemTypeVideo, "dup", "/tv2/e.mkv"), Item(d::kMediaItemTypeVideo, "dup", "/tv2/d.mkv")});
  // A limit of 0 means no limit. A failed call is recorded and yields an empty view, so the later
  // checks never read a missing value.
  auto view = [&](std::string dir, domain::MediaListQuery q, int offset = 0, int limit = 0) {
    auto v = store().GetMediaFolderView(user_, dir, q, domain::PaginationMeta::Of(offset, limit));
    EXPECT_TRUE(v) << v.error().message();
    return v ? *v : domain::MediaFolderView{};
  };
  auto titles = [](const domain::MediaFolderView& v) {
    S out;
    for (const auto& item : v.Items) out.push_back(item.Title);
    return out;
  };
  domain::MediaFolderView root = view("/tv/", {});
  EXPECT_EQ(root.Path, "/tv");
  S dirs;
  for (const auto& dir : root.Dirs) dirs.push_back(dir.Name + "=" + dir.Path);
  // Folders stay in byte order, "Season 10" before "Season 2", unlike the items. The doubled slash
  // in "/tv/a//y.mkv" still gives "/tv/a", and the directory row onlydir adds no folder.
  EXPECT_EQ(dirs, (S{"B=/tv/B", "Season 10=/tv/Season 10", "Season 2=/tv/Season 2", "a=/tv/a"}));
  EXPECT_EQ(titles(root), (S{"Episode 2", "Episode 10", " "})) << "file-name order";
  EXPECT_EQ(titles(view("/tv", {.Sort = "titleAsc"})), (S{" ", "Episode 2", "Episode 10"}));
  EXPECT_EQ(titles(view("/tv", {.Sort = "titleDesc"})), (S{"Episode 10", "Episode 2", " "}));
  EXPECT_EQ(titles(view("/tv", {.Category = "movie"})), (S{" "}));
  // The category filters items only; all four folders remain even when nothing matches.
  domain::MediaFolderView unknown = view("/tv", {.Category = "nope"});
  EXPECT_TRUE(unknown.Items.empty());
  EXPECT_EQ(unknown.Dirs.size(), 4u);
  EXPECT_EQ(titles(view("/tv", {}, 1, 1)), (S{"Episode 10"}));
  EXPECT_TRUE(view("/tv", {}, 3, 0).Items.empty());
  // A negative offset counts as 0, while offset 3 above is just past the three items and gives
  // none.
  EXPECT_EQ(titles(view("/tv", {}, -5, 1)), (S{"Episode 2"}));

  domain::MediaFolderView top = view("", {});
  EXPECT_EQ(top.Path, "/");
  EXPECT_EQ(util::DumpJson(util::Json(top)["dirs"]), R"([{"name":"tv","path":"/tv"},{"name":"tv2","path":"/tv2"}])");
  EXPECT_EQ(util::DumpJson(util::Json(top)["items"]), "[]");
  // The id breaks the tie, not the file name.
  auto dup = view("/tv2", {.Sort = "titleAsc"});  // equal titles
  ASSERT_EQ(dup.Items.size(), 2u);
  EXPECT_LT(dup.Items[0].ID, dup.Items[1].ID);
}

// The bytes around the slash run '-', '.', '/', '0', so a walk that jumps past everything under
// "x/" must resume at "x0" exactly. The folders still come back by name, x before x-y, and "/w0"
// lies outside "/w".
TEST_F(FolderViewTest, NamesNextToASubFolderAreNotSkipped) {
  // In byte order "x-y/" < "x.mkv" < "x/" < "x0" < "x0/": the walk over
  // sub-folder x must land on the file x0 and the folder x0 after it.
  Insert({Item(d::kMediaItemTypeVideo, "in x", "/w/x/1.mkv"), Item(d::kMediaItemTypeVideo, "in x too", "/w/x/3.mkv"),
          Item(d::kMediaItemTypeVideo, "x0", "/w/x0"), Item(d::kMediaItemTypeVideo, "in x0", "/w/x0/4.mkv"),
          Item(d::kMediaItemTypeVideo, "in x-y", "/w/x-y/2.mkv"), Item(d::kMediaItemTypeMovie, "x.mkv", "/w/x.mkv"),
          Item(d::kMediaItemTypeVideo, "elsewhere", "/w0/5.mkv")});
  ASSERT_OK_AND_ASSIGN(auto view, store().GetMediaFolderView(user_, "/w", {}, domain::PaginationMeta::Of(0, 0)));
  S dirs, titles;
  for (const auto& dir : view.Dirs) dirs.push_back(dir.Path);
  for (const auto& item : view.Items) titles.push_back(item.Title);
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(dirs, (S{"/w/x", "/w/x-y", "/w/x0"}));
  EXPECT_EQ(titles, (S{"x.mkv", "x0"}));
}

TEST_F(FolderViewTest, OnlyTheUsersLiveFileRowsMakeFolders) {
  MediaItem other = Item(d::kMediaItemTypeMovie, "theirs", "/w/theirs/a.mkv");
  other.UserID = NewUser();
  MediaItem trashed = Item(d::kMediaItemTypeMovie, "trashed", "/w/trashed/b.mkv");
  auto rows = Insert({other, trashed, Item(d::kMediaItemTypeSeries, "series", "/w/series/c.mkv"),
                      Item(d::kMediaItemTypeDirectory, "folder item", "/w/folder/d"),
                      Item(d::kMediaItemTypeEpisode, "mine", "/w/mine/e.mkv"),
                      Item(d::kMediaItemTypeVideo, "here", "/w/f.mkv")});
  // Insert returns the rows in the order given, so index 1 is the trashed one.
  ASSERT_TRUE(store().SoftDeleteMediaByIDs(user_, {rows[1].ID}));
  ASSERT_OK_AND_ASSIGN(auto view, store().GetMediaFolderView(user_, "/w", {}, domain::PaginationMeta::Of(0, 0)));
  S dirs, titles;
  for (const auto& dir : view.Dirs) dirs.push_back(dir.Path);
  for (const auto& item : view.Items) titles.push_back(item.Title);
  // Of five candidate folders only the one with this user's live episode is left.
  EXPECT_EQ(dirs, (S{"/w/mine"}));
  EXPECT_EQ(titles, (S{"here"}));
}

}  // namespace folder_view_test_cc
}  // namespace
}  // namespace media::store
