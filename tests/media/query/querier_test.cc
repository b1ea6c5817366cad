/*
 * Checks what the querier adds to plain catalogue rows: the user's playback state, previews of
 * folders, seasons of series, search results by category, and facets. The tests insert rows, write
 * state directly through store(), and read both back joined through Querier(). Links between rows
 * go by ParentID for folders and by TMDB ids for series, seasons and episodes, so a parent folder
 * is inserted first to get its id, while a show's rows can go in together.
 */
#include "media/query/querier.h"

#include <gtest/gtest.h>

#include "media/domain/media_item_type.h"
#include "media/store/errors.h"
#include "querier_fixture.h"

namespace media::query {
namespace {
namespace querier_test_cc {

using domain::MediaItem;
using testing::QuerierTest;
namespace d = domain;
using S = std::vector<std::string>;

TEST_F(QuerierTest, EveryItemCarriesAStateBlock) {
  MediaItem plain = Item(d::kMediaItemTypeMovie, "Plain", "/m/plain.mkv");
  // The row's own length has to appear in the state block even though no playback was ever stored
  // for it.
  plain.DurationSeconds = 5400;
  MediaItem watched = Item(d::kMediaItemTypeMovie, "Watched", "/m/watched.mkv");
  auto items = Insert({plain, watched});
  // The last argument is the completion time, and setting it is what makes IsWatched true below.
  ASSERT_OK(store().UpsertWatchProgress(user_, items[1].ID, 30, At(1000), At(1000)));

  // The explicit sort fixes which item sits at index 0 and which at index 1.
  ASSERT_OK_AND_ASSIGN(
      auto list, Querier()->ListMediaWithState(d::MediaListQuery{.Sort = "titleAsc"}, d::PaginationMeta::Of(0, 0)));
  ASSERT_EQ(Titles(list.Items), (S{"Plain", "Watched"}));
  EXPECT_EQ(list.Total, 2);
  // Pins the serialized form for an item without state: key order, zeros, and empty strings in
  // place of missing times, with no key left out.
  EXPECT_EQ(util::DumpJson(util::Json(*list.Items[0])["state"]),
            R"({"progressSeconds":0,"durationSeconds":5400,"selectedSubtitleId":"","selectedAudioId":"",)"
            R"("lastWatchedAt":"","completedAt":"","favoriteAt":"","isFavorite":false,"isWatched":false})");
  EXPECT_EQ(list.Items[1]->State.ProgressSeconds, 30);
  EXPECT_TRUE(list.Items[1]->State.IsWatched);
}

TEST_F(QuerierTest, FolderItemsPreviewTheirFirstFourFiles) {
  MediaItem dir = Insert(Item(d::kMediaItemTypeDirectory, "Folder", "/f"));
  MediaItem only_dirs = Insert(Item(d::kMediaItemTypeDirectory, "Only folders", "/g"));
  std::vector<MediaItem> children;
  // Inserted out of order, and one more than the preview holds: sorted by title the list is a, b,
  // c, d, e, and e falls off.
  for (const char* title : {"e", "a", "c", "b", "d"})
    children.push_back(Item(d::kMediaItemTypeVideo, title, std::string("/f/") + title));
  // These folders would sort before "a", so their absence from the preview shows that only files
  // are taken.
  for (const char* title : {"0a", "0b"}) children.push_back(Item(d::kMediaItemTypeDirectory, title, "/f/sub"));
  // Has to run before the children of only_dirs are added, since it gives dir's id to everything
  // in the vector.
  for (auto& child : children) child.ParentID = dir.ID;
  for (const char* title : {"s1", "s2"}) {
    children.push_back(Item(d::kMediaItemTypeDirectory, title, "/g/sub"));
    children.back().ParentID = only_dirs.ID;
  }
  children = Insert(children);
  // Insert returns rows in the order given, so children[1] is "a", which sorting moves to the
  // front of the preview.
  ASSERT_OK(store().UpsertWatchProgress(user_, children[1].ID, 42, At(1000), std::nullopt));

  auto querier = Querier();
  ASSERT_OK_AND_ASSIGN(auto folder, querier->GetMediaByIDWithState(dir.ID));
  ASSERT_EQ(Titles(folder->PreviewItems), (S{"a", "b", "c", "d"}));
  EXPECT_EQ(folder->PreviewItems[0]->State.ProgressSeconds, 42) << "preview items carry their own state";
  EXPECT_EQ(util::Json(*folder)["previewItems"].size(), 4u);

  ASSERT_OK_AND_ASSIGN(auto empty, querier->GetMediaByIDWithState(only_dirs.ID));
  EXPECT_TRUE(empty->PreviewItems.empty());
  // With no files to preview the key is left out of the JSON, not written as an empty array.
  EXPECT_FALSE(util::Json(*empty).contains("previewItems"));
}

TEST_F(QuerierTest, SeriesListTheirSeasonsSpecialsLast) {
  MediaItem series = Item(d::kMediaItemTypeSeries, "Show");
  series.TmdbID = "100";
  MediaItem bare = Item(d::kMediaItemTypeSeries, "No seasons");
  bare.TmdbID = "200";
  std::vector<MediaItem> rows = {series, bare};
  // Inserted in mixed order. The wanted order is 0, 1, 2 and then -2, -1: negative numbers go
  // behind the others, and each group rises.
  for (int number : {1, 2, 0, -1, -2}) {
    MediaItem season = Item(d::kMediaItemTypeSeason, "Season " + std::to_string(number));
    season.TmdbID = "s" + std::to_string(number);
    season.TopTmdbID = "100";
    season.SeasonNumber = number;
    season.SeasonEpisodeCount = 10;
    rows.push_back(season);
  }
  for (int episode = 1; episode <= 3; ++episode) {
    MediaItem e = Item(d::kMediaItemTypeEpisode, "E" + std::to_string(episode), "/tv/e" + std::to_string(episode));
    // The episodes hang on season s1 by its TMDB id. That season is at index 1 of the result, so
    // its local count is 3 while its stored SeasonEpisodeCount stays 10; season 0 has no local
    // episodes and counts 0.
    e.ParentTmdbID = "s1";
    e.TopTmdbID = "100";
    rows.push_back(e);
  }
  rows = Insert(rows);

  auto querier = Querier();
  ASSERT_OK_AND_ASSIGN(auto show, querier->GetMediaByIDWithState(rows[0].ID));
  std::vector<int64_t> numbers;
  for (const auto& season : show->SeasonItems) numbers.push_back(season.SeasonNumber);
  EXPECT_EQ(numbers, (std::vector<int64_t>{0, 1, 2, -2, -1}));
  EXPECT_EQ(show->SeasonItems[1].LocalEpisodeCount, 3);
  EXPECT_EQ(show->SeasonItems[1].SeasonEpisodeCount, 10);
  EXPECT_EQ(show->SeasonItems[0].LocalEpisodeCount, 0);

  ASSERT_OK_AND_ASSIGN(auto bare_show, querier->GetMediaByIDWithState(rows[1].ID));
  EXPECT_FALSE(util::Json(*bare_show).contains("seasonItems"));

  // Offset 1 and limit 1 pick the second of three episodes, and Total still counts all three.
  ASSERT_OK_AND_ASSIGN(auto episodes, querier->ListMediaByParentTmdbIDWithState("s1", 1, 1));
  EXPECT_EQ(Titles(episodes.Items), (S{"E2"}));
  EXPECT_EQ(episodes.Total, 3);
}

TEST_F(QuerierTest, SearchListsAnItemOnceInItems) {
  // A film with a file matches as a movie and as a file, so it appears in both category lists but
  // once in Items. The lowercase search term also shows that case is ignored.
  MediaItem film = Item(d::kMediaItemTypeMovie, "Needle", "/m/Needle.mkv");
  MediaItem show = Item(d::kMediaItemTypeSeries, "Needle Show");
  show.TmdbID = "300";
  // Its title doesn't contain the search term. It comes along only as a season of the matching
  // series.
  MediaItem season = Item(d::kMediaItemTypeSeason, "Season 1");
  season.TmdbID = "300-1";
  season.TopTmdbID = "300";
  season.SeasonNumber = 1;
  Insert({film, show, season});

  ASSERT_OK_AND_ASSIGN(auto found, Querier()->SearchMediaByCategoryWithState("needle"));
  EXPECT_EQ(Titles(found.Movies), (S{"Needle"}));
  EXPECT_EQ(Titles(found.Files), (S{"Needle"}));
  EXPECT_EQ(Titles(found.Items), (S{"Needle", "Needle Show"}));
  ASSERT_EQ(found.TV.size(), 1u);
  EXPECT_EQ(found.TV[0]->SeasonItems.size(), 1u) << "the category lists share the decorated records";

  ASSERT_OK_AND_ASSIGN(auto flat, Querier()->SearchMediaWithState("needle"));
  EXPECT_EQ(Titles(flat), Titles(found.Items));
}

TEST_F(QuerierTest, FolderChildrenInNaturalTitleOrder) {
  MediaItem dir = Insert(Item(d::kMediaItemTypeDirectory, "Show", "/s"));
  // Plain string order would put "Ep 10" before "Ep 2". The folder "Extras" takes its place by
  // title and comes last; folders aren't moved to the front here as they are in a library list.
  std::vector<MediaItem> children = {
      Item(d::kMediaItemTypeVideo, "Ep 10", "/s/10.mkv"), Item(d::kMediaItemTypeDirectory, "Extras", "/s/extras"),
      Item(d::kMediaItemTypeVideo, "Ep 2", "/s/2.mkv"), Item(d::kMediaItemTypeVideo, "Ep 1", "/s/1.mkv")};
  for (auto& child : children) child.ParentID = dir.ID;
  Insert(children);

  ASSERT_OK_AND_ASSIGN(auto listed, Querier()->ListMediaByParentIDWithState(dir.ID));
  EXPECT_EQ(Titles(listed), (S{"Ep 1", "Ep 2", "Ep 10", "Extras"}));
}

TEST_F(QuerierTest, MatchStatusFacetOnlyUnderTheFavouriteFilter) {
  MediaItem film = Item(d::kMediaItemTypeMovie, "Film", "/m/f.mkv");
  film.TmdbID = "603";
  film = Insert(film);
  ASSERT_OK(store().SetFavorite(user_, film.ID, At(1000)));

  // A state filter alone isn't enough: "watched" hides the facet just as no filter does.
  struct Case {
    d::MediaListQuery query;
    bool shown;
  } cases[] = {{{.Filter = "favorite"}, true}, {{}, false}, {{.Filter = "watched"}, false}};
  for (const Case& c : cases) {
    ASSERT_OK_AND_ASSIGN(auto facets, Querier()->GetMediaFacets(c.query));
    EXPECT_EQ(!facets.MatchStatus.empty(), c.shown) << c.query.Filter;
    // Unlike previewItems, this key stays in the JSON as an empty array when there is nothing to
    // show.
    EXPECT_TRUE(util::Json(facets)["matchStatus"].is_array());
  }
}

TEST_F(QuerierTest, ItemsOutsideTheUsersLiveCatalogueAreNotFound) {
  MediaItem trashed = Insert(Item(d::kMediaItemTypeMovie, "Trashed", "/m/t.mkv"));
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {trashed.ID}));
  MediaItem foreign = Item(d::kMediaItemTypeMovie, "Other's", "/m/o.mkv");
  foreign.UserID = NewUser();
  std::vector<MediaItem> rows = {foreign};
  ASSERT_OK(store().CreateMediaBatch(rows));

  // A trashed row, another user's row, id 0 and a huge id all give the same error, so a caller
  // can't tell from it whether the row exists.
  for (uint64_t id : {trashed.ID, rows[0].ID, uint64_t{0}, uint64_t{INT64_MAX}}) {
    auto got = Querier()->GetMediaByIDWithState(id);
    ASSERT_FALSE(got) << id;
    EXPECT_TRUE(got.error().Is(store::kErrRecordNotFound)) << got.error().message();
  }
  // The other user's row isn't in the trash, and the trash list holds just the one soft-deleted
  // film.
  ASSERT_OK_AND_ASSIGN(auto trash, Querier()->ListDeletedMediaWithState({}));
  EXPECT_EQ(Titles(trash.Items), (S{"Trashed"}));
  EXPECT_EQ(trash.Total, 1);
}

}  // namespace querier_test_cc
}  // namespace
}  // namespace media::query
