/*
 * Checks paging, sort order, filters, facet limits and lookup errors of library-scoped list and
 * facet queries. Each test starts with library 1 of user_ rooted at /lib, inserts rows with paths
 * inside or outside that root, and then queries through a fresh querier. Library() pins the source
 * and the library id on top of a case's own filters, and List() reduces a result to its titles, so
 * that the table-driven tests compare plain string lists.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>

#include "media/domain/media_item_type.h"
#include "querier_fixture.h"

namespace media::query {
namespace {
namespace library_query_test_cc {

using domain::MediaItem;
using testing::QuerierTest;
using testing::TestLibraries;
namespace d = domain;
using S = std::vector<std::string>;

class LibraryQueryTest : public QuerierTest {
 protected:
  // The base SetUp creates libraries_, so it has to run before Add; the pointer is null until
  // then.
  void SetUp() override {
    QuerierTest::SetUp();
    libraries_->Add(1, user_, "/lib");
  }
  // Source and LibraryID are overwritten whatever the caller set, so a case can't use this helper
  // to ask for another library.
  static d::MediaListQuery Library(d::MediaListQuery q = {}) {
    q.Source = "library";
    q.LibraryID = 1;
    return q;
  }
  // A failed query is recorded by EXPECT and then returned as an empty list, so a case that wants
  // {} still fails when the query itself fails. A limit of 0 asks for all rows.
  S List(const d::MediaListQuery& q, int offset = 0, int limit = 0) {
    auto list = Querier()->ListMediaWithState(q, d::PaginationMeta::Of(offset, limit));
    EXPECT_TRUE(list) << list.error().message();
    return list ? Titles(list->Items) : S{};
  }
};

TEST_F(LibraryQueryTest, PagesOfThirtyItems) {
  std::vector<MediaItem> films;
  // Offset 25 must give F26, which holds only if numbers in titles compare by value: in plain
  // string order F10 to F19 come before F2, and index 25 would be F5.
  for (int i = 1; i <= 30; ++i)
    films.push_back(Item(d::kMediaItemTypeMovie, "F" + std::to_string(i), "/lib/f" + std::to_string(i) + ".mkv"));
  // Lies outside /lib, so the total has to stay 30 and not become 31.
  films.push_back(Item(d::kMediaItemTypeMovie, "Elsewhere", "/other/f.mkv"));
  Insert(films);

  struct Case {
    int offset, limit;
    size_t size;
    const char* first;
  } cases[] = {{100, 10, 0, ""}, {30, 10, 0, ""}, {0, 0, 30, "F1"}, {25, 10, 5, "F26"}, {-3, 2, 2, "F1"}};
  // Total counts all matches whatever the page: offsets 30 and 100 give no items but still 30.
  // From offset 25 only 5 of the 10 requested rows are left, and offset -3 acts like 0.
  for (const Case& c : cases) {
    ASSERT_OK_AND_ASSIGN(auto page, Querier()->ListMediaWithState(Library(), d::PaginationMeta::Of(c.offset, c.limit)));
    EXPECT_EQ(page.Total, 30) << c.offset;
    ASSERT_EQ(page.Items.size(), c.size) << c.offset << "," << c.limit;
    if (c.size > 0) {
      EXPECT_EQ(page.Items[0]->Title, c.first);
    }
  }
}

TEST_F(LibraryQueryTest, SortsKeepFoldersFirst) {
  // The title would sort last, so its first place in each wanted list comes from being a folder,
  // even under titleDesc.
  MediaItem folder = Item(d::kMediaItemTypeDirectory, "Z folder", "/lib/z");
  MediaItem top = Item(d::kMediaItemTypeMovie, "Top", "/lib/top.mkv");
  top.VoteAverage = 9;
  top.ProductionYear = 2020;
  top.ReleaseDate = "2020-05-01";
  // Ties with Top on year and release date. B comes first under both yearDesc and yearAsc,
  // although Top is inserted earlier, so the title breaks the tie and doesn't turn with the
  // direction.
  MediaItem b = Item(d::kMediaItemTypeMovie, "B", "/lib/b.mkv");
  b.ProductionYear = 2020;
  b.ReleaseDate = "2020-05-01";
  b.VoteAverage = 5;
  // Has no rating, and ratingAsc puts it before B with its 5.
  MediaItem old = Item(d::kMediaItemTypeVideo, "Old", "/lib/old.mkv");
  old.ProductionYear = 1990;
  Insert({folder, top, b, old});

  struct Case {
    const char* sort;
    S want;
  } cases[] = {
      {"ratingDesc", {"Z folder", "Top", "B", "Old"}}, {"ratingAsc", {"Z folder", "Old", "B", "Top"}},
      {"yearDesc", {"Z folder", "B", "Top", "Old"}},   {"yearAsc", {"Z folder", "Old", "B", "Top"}},
      {"titleDesc", {"Z folder", "Top", "Old", "B"}},  {"favoriteAtDesc", {"Z folder", "B", "Old", "Top"}},
      {"", {"Z folder", "B", "Old", "Top"}},
  };
  // No row is a favourite, so favoriteAtDesc falls back to the same title order as the empty sort.
  for (const Case& c : cases) EXPECT_EQ(List(Library({.Sort = c.sort})), c.want) << c.sort;
}

TEST_F(LibraryQueryTest, FiltersAndTheSeriesOfEpisodes) {
  MediaItem drama = Item(d::kMediaItemTypeMovie, "Drama", "/lib/d.mkv");
  // The spaces around the genre are ignored when filtering, while letter case counts: "comedy"
  // doesn't find "Comedy" below.
  drama.Genres = {" 剧情 "};
  drama.TmdbID = "1";
  MediaItem comedy = Item(d::kMediaItemTypeMovie, "Comedy", "/lib/c.mkv");
  comedy.Genres = {"Comedy"};
  // A series row has no path of its own. It belongs to the library through the episode under /lib
  // whose TopTmdbID is 900, and the episode itself isn't listed.
  MediaItem show = Item(d::kMediaItemTypeSeries, "Show");
  show.TmdbID = "900";
  MediaItem episode = Item(d::kMediaItemTypeEpisode, "E1", "/lib/show/e1.mkv");
  episode.TopTmdbID = "900";
  auto rows = Insert({drama, comedy, show, episode});
  // rows[1] is Comedy; the second time marks it as completed, which the "watched" case relies on.
  ASSERT_OK(store().UpsertWatchProgress(user_, rows[1].ID, 10, At(100), At(100)));

  struct Case {
    d::MediaListQuery query;
    S want;
  } cases[] = {
      {{}, {"Comedy", "Drama", "Show"}},
      {{.Category = "tv"}, {"Show"}},
      {{.Genre = "剧情"}, {"Drama"}},
      {{.Genre = "comedy"}, {}},
      {{.MatchStatus = "matched"}, {"Drama", "Show"}},
      {{.MatchStatus = "bogus"}, {}},
      {{.WatchStatus = "watched"}, {"Comedy"}},
      {{.Resolution = "1080P"}, {}},
  };
  // An unknown match status such as "bogus" gives no rows; it isn't dropped as if no filter were
  // set.
  for (const Case& c : cases) EXPECT_EQ(List(Library(c.query)), c.want) << util::Json(c.want).dump();
}

TEST_F(LibraryQueryTest, GenreFacetKeepsTheFiftyMostFrequent) {
  MediaItem many = Item(d::kMediaItemTypeMovie, "Many", "/lib/many.mkv");
  // Names run from g00 to g59, with two digits so that string order equals number order.
  for (int i = 0; i < 60; ++i) many.Genres.push_back(fmt::format("g{:02}", i));
  MediaItem again = Item(d::kMediaItemTypeMovie, "Again", "/lib/again.mkv");
  // g58 and g59 now count 2, the others 1. They take two of the 50 places, and g00 to g47 fill the
  // other 48, so g47 is the last one kept and g48 the first one dropped.
  again.Genres = {"g59", "g58"};
  again.ProductionYear = 2020;
  Insert({many, again});

  ASSERT_OK_AND_ASSIGN(auto facets, Querier()->GetMediaFacets(Library({.Year = 2020})));
  EXPECT_EQ(facets.Genres.size(), 2u) << "genres count only what the year filter leaves";
  ASSERT_EQ(facets.Years.size(), 1u);
  EXPECT_EQ(facets.Years[0].Value, 2020);

  ASSERT_OK_AND_ASSIGN(facets, Querier()->GetMediaFacets(Library()));
  std::set<std::string> kept;
  for (const auto& g : facets.Genres) kept.insert(g.Value);
  ASSERT_EQ(kept.size(), 50u);
  EXPECT_TRUE(kept.contains("g59") && kept.contains("g58") && kept.contains("g47"));
  EXPECT_FALSE(kept.contains("g48") || kept.contains("g57"));
  EXPECT_EQ(facets.Categories[0].Count, 2);
  EXPECT_TRUE(facets.MatchStatus.empty()) << "hidden without the favourite filter";
}

TEST_F(LibraryQueryTest, UnknownLibrariesFail) {
  // Library 2 exists, but for another user, and must fail just like id 3, which nobody has.
  libraries_->Add(2, NewUser(), "/theirs");
  struct Case {
    uint64_t id;
  } cases[] = {{2}, {3}, {0}, {UINT64_MAX}};
  for (const Case& c : cases) {
    // Built by hand, because Library() would replace the id with 1.
    auto list = Querier()->ListMediaWithState(d::MediaListQuery{.Source = "library", .LibraryID = c.id},
                                              d::PaginationMeta::Of(0, 0));
    ASSERT_FALSE(list) << c.id;
    EXPECT_TRUE(list.error().Is(TestLibraries::kErrLibraryNotFound));
    EXPECT_EQ(list.error().message(), "library not found");
    auto facets = Querier()->GetMediaFacets(d::MediaListQuery{.Source = "library", .LibraryID = c.id});
    ASSERT_FALSE(facets);
    EXPECT_EQ(facets.error().message(), "library not found");
  }
  // Built without a library lookup, which must give an error of its own and not "library not
  // found".
  auto bare = NewMediaQuerier(user_, std::make_shared<store::Store>(pool_));
  auto list = bare->ListMediaWithState(Library(), d::PaginationMeta::Of(0, 0));
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().message(), "library store is not configured");
}

}  // namespace library_query_test_cc
}  // namespace
}  // namespace media::query
