/*
 * Runs the store's media lists against a small catalogue in PostgreSQL and checks titles, order,
 * totals and the user states that come with a page. SetUp inserts the rows and keeps them by
 * title, so the tests name rows by title and look up their IDs; Watch adds progress, and List runs
 * a query together with its count. The default order is the reverse of insertion, so the order in
 * which SetUp builds the rows decides many of the expected lists. The later tests cover the page
 * calls, the caller's step, statement planning, the trash and the normalizing of a query.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue_fixture.h"
#include "media/domain/media_item_type.h"
#include "media/domain/tracks.h"

namespace media::store {
namespace {
namespace media_list_test_cc {

using domain::MediaItem;
using domain::MediaListQuery;
using testing::At;
using testing::CatalogueTest;
using testing::Titles;
namespace d = domain;

// Only width and height vary, because the resolution cases depend on them alone.
d::MediaVideoInfo Track(int64_t width, int64_t height) {
  return d::NewEmbeddedVideoInfo(0, "", "h264", "", width, height, 0, 0, 8, "");
}

// A small catalogue: two films, a series with a season and three episodes,
// a folder item with a video inside, a top-level video and a trashed film.
class MediaListTest : public CatalogueTest {
 protected:
  // The base set-up has to run first: the inserts below use the store and the user that the base
  // class provides.
  void SetUp() override {
    CatalogueTest::SetUp();
    MediaItem a = Item(d::kMediaItemTypeMovie, "Alpha", "/m/a.mkv");
    a.ProductionYear = 2020, a.Genres = {"剧情", "喜剧"}, a.Language = "en", a.Regions = {"US"};
    // The 4K case expects this film, so a 3840 wide track gets that label even with a height of
    // only 1600. The TmdbID is what makes the film count as matched.
    a.VideoTracks = {Track(3840, 1600)}, a.TmdbID = "1", a.VoteAverage = 7;
    MediaItem b = Item(d::kMediaItemTypeMovie, "Beta", "/m/b.mkv");
    // This genre contains Alpha's 剧情 as a substring. A filter that compared parts of a genre would
    // list Beta as well, and the genre case would fail.
    b.ProductionYear = 1999, b.Genres = {"剧情片"}, b.VideoTracks = {Track(1920, 1080)}, b.VoteAverage = 9;
    MediaItem series = Item(d::kMediaItemTypeSeries, "Show");
    // The series carries its own id as TopTmdbID, the same value its season and episodes carry, so
    // the whole show shares 10.
    series.TmdbID = series.TopTmdbID = "10", series.ProductionYear = 2020;
    MediaItem season = Item(d::kMediaItemTypeSeason, "Show S1");
    season.TmdbID = "11", season.ParentTmdbID = season.TopTmdbID = "10";
    std::vector<MediaItem> items{a, b, series, season};
    for (int n = 1; n <= 3; ++n) {
      MediaItem e = Item(d::kMediaItemTypeEpisode, "Show E" + std::to_string(n), "/tv/e" + std::to_string(n));
      // The episodes get the ids 110, 120 and 130. Parent 11 is the season, which the episode
      // count uses; top 10 is the show, which continue watching groups by.
      e.TmdbID = "1" + std::to_string(n) + "0", e.ParentTmdbID = "11", e.TopTmdbID = "10";
      items.push_back(e);
    }
    items.push_back(Item(d::kMediaItemTypeDirectory, "Folder", "/v/f"));
    items.push_back(Item(d::kMediaItemTypeVideo, "Inner", "/v/f/inner.mp4"));
    MediaItem flat = Item(d::kMediaItemTypeVideo, "Zeta", "/v/z.mp4");
    // A track without a height must not be labelled 1080P from its width, so the 1080P case lists
    // Beta alone.
    flat.VideoTracks = {Track(1920, 0)};
    items.push_back(flat);
    items.push_back(Item(d::kMediaItemTypeMovie, "Gone", "/m/gone.mkv"));
    items = Insert(items);
    // The map is filled from the rows Insert returned, since these carry the IDs the tests look
    // up.
    for (size_t i = 0; i < items.size(); ++i) by_title_[items[i].Title] = items[i];
    // The parent can be set only now, when the folder has an ID. It takes Inner out of the lists
    // that show top-level items only.
    ASSERT_OK(store().UpdateMediaParentID(user_, id("Inner"), id("Folder")));
    // Gone stays in the catalogue as a trashed row, so it is missing from the normal lists and
    // turns up in the trash checks.
    ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {id("Gone")}));
  }

  // A mistyped title throws here; operator[] would insert an empty row and hand out its ID.
  uint64_t id(const std::string& title) { return by_title_.at(title).ID; }

  // A completed watch gets the same moment for both the last watch and the completion. The default
  // progress of 10 makes the item a candidate for continue watching, where 0 would not.
  void Watch(const std::string& title, int64_t at, int64_t progress = 10, bool completed = false) {
    ASSERT_OK(store().UpsertWatchProgress(user_, id(title), progress, At(at),
                                          completed ? std::optional(At(at)) : std::nullopt));
  }

  // Offset 0 with limit 0 asks for the whole list. A failed query is recorded as a test failure
  // and gives an empty list, so the caller can go on.
  std::vector<std::string> List(MediaListQuery q, int offset = 0, int limit = 0) {
    auto items = store().ListMedia(user_, q, d::PaginationMeta::Of(offset, limit));
    EXPECT_TRUE(items) << items.error().message();
    auto count = store().CountMedia(user_, q);
    EXPECT_TRUE(count);
    // The count covers the whole result whatever the page, so it can be compared with the list's
    // size only when nothing was cut off.
    if (items && count && offset == 0 && limit == 0) {
      EXPECT_EQ(*count, static_cast<int64_t>(items->size())) << "count agrees with the list";
    }
    return items ? Titles(*items) : std::vector<std::string>{};
  }

  // Holds the rows as they were inserted. Later changes, such as Inner's parent or Gone's
  // deletion, are made in the store only.
  std::map<std::string, MediaItem> by_title_;
};

TEST_F(MediaListTest, FiltersCategoriesAndTopLevelRule) {
  // Alpha and Inner are both completed, but the watched cases list Alpha alone because Inner sits
  // in a folder. The favourite filter drops that rule: Inner and the season appear, newest first,
  // 400 before 300.
  Watch("Alpha", 100, 10, true);
  Watch("Inner", 200, 10, true);
  ASSERT_OK(store().SetFavorite(user_, id("Show S1"), At(300)));
  ASSERT_OK(store().SetFavorite(user_, id("Inner"), At(400)));
  // Both sort cases for films rest on SetUp's values: Beta leads by rating with 9 against 7, and
  // by ascending year with 1999 against 2020. Show and Alpha are the matched rows because they are
  // the top-level ones with a TmdbID.
  struct Case {
    const char* name;
    MediaListQuery query;
    std::vector<std::string> want;
  } cases[] = {
      {"empty query", {}, {"Zeta", "Folder", "Show", "Beta", "Alpha"}},
      {"unknown filter acts as none", {.Filter = "nope"}, {"Zeta", "Folder", "Show", "Beta", "Alpha"}},
      {"movies", {.Category = "movie"}, {"Beta", "Alpha"}},
      {"tv", {.Category = "tv"}, {"Show"}},
      {"other puts folders first", {.Category = "other"}, {"Folder", "Zeta"}},
      {"year", {.Year = 2020}, {"Show", "Alpha"}},
      {"negative year", {.Year = -1}, {"Zeta", "Folder", "Show", "Beta", "Alpha"}},
      {"genre is a whole element", {.Genre = "  剧情 "}, {"Alpha"}},
      {"language", {.Language = "en"}, {"Alpha"}},
      {"region", {.Region = "US"}, {"Alpha"}},
      {"resolution", {.Resolution = "4K"}, {"Alpha"}},
      {"lower-case label", {.Resolution = "4k"}, {}},
      {"zero height gives no label", {.Resolution = "1080P"}, {"Beta"}},
      {"matched", {.MatchStatus = "matched"}, {"Show", "Alpha"}},
      {"unmatched", {.MatchStatus = "unmatched"}, {"Zeta", "Folder", "Beta"}},
      {"watched status", {.WatchStatus = "watched"}, {"Alpha"}},
      {"unwatched status", {.WatchStatus = "unwatched"}, {"Zeta", "Folder", "Show", "Beta"}},
      {"watched filter keeps the top-level rule", {.Filter = "watched"}, {"Alpha"}},
      {"favourites show seasons and inner videos", {.Filter = "favorite"}, {"Inner", "Show S1"}},
      {"favourites ascending", {.Filter = "favorite", .Sort = "favoriteAtAsc"}, {"Show S1", "Inner"}},
      {"favourite sort outside the favourite filter",
       {.Sort = "favoriteAtAsc"},
       {"Zeta", "Folder", "Show", "Beta", "Alpha"}},
      {"recent", {.Filter = "recent", .Sort = "favoriteAtAsc"}, {"Alpha"}},
      {"title", {.Sort = "titleAsc"}, {"Alpha", "Beta", "Folder", "Show", "Zeta"}},
      {"rating", {.Category = "movie", .Sort = "ratingDesc"}, {"Beta", "Alpha"}},
      {"year ascending", {.Category = "movie", .Sort = "yearAsc"}, {"Beta", "Alpha"}},
      {"created ascending", {.Category = "movie", .Sort = "createdAtAsc"}, {"Alpha", "Beta"}},
  };
  // List also compares the count with the list, so each case checks the filter in both statements.
  for (const auto& c : cases) EXPECT_EQ(List(c.query), c.want) << c.name;
}

TEST_F(MediaListTest, Paging) {
  // A negative offset acts as 0, so the page starts at the newest row.
  EXPECT_EQ(List({}, -5, 2), (std::vector<std::string>{"Zeta", "Folder"}));
  // There are five top-level rows, so offset 4 leaves one, however large the limit.
  EXPECT_EQ(List({}, 4, 1000), (std::vector<std::string>{"Alpha"}));
  // Starting right behind the last row gives an empty page, not an error.
  EXPECT_TRUE(List({}, 5, 2).empty());
}

TEST_F(MediaListTest, ContinueWatchingOneRowPerShow) {
  // E1 and E2 belong to one show, and the later watch, E2 at 1100, stands for it. E3 is later
  // still at 1200 but has no progress, so it must not take the place.
  Watch("Show E1", 1000);
  Watch("Show E2", 1100);
  Watch("Show E3", 1200, 0);  // no progress: not a candidate
  Watch("Alpha", 900);
  // Beta lies between the show's two watches. The show at 1100 comes before Beta at 1050; ranked
  // by E1 at 1000 it would come after.
  Watch("Beta", 1050);
  MediaListQuery q{.Filter = "continue"};
  EXPECT_EQ(List(q), (std::vector<std::string>{"Show E2", "Beta", "Alpha"}));
  EXPECT_EQ(List({.Filter = "continue", .Category = "tv"}), (std::vector<std::string>{"Show E2"}));
  EXPECT_EQ(List({.Filter = "continue", .Category = "movie"}), (std::vector<std::string>{"Beta", "Alpha"}));
  EXPECT_EQ(List({.Filter = "continue", .Sort = "titleAsc"}), (std::vector<std::string>{"Alpha", "Beta", "Show E2"}));
  // Sorting by favourite time has no effect here, and the order stays that of the last watch.
  EXPECT_EQ(List({.Filter = "continue", .Sort = "favoriteAtDesc"}),
            (std::vector<std::string>{"Show E2", "Beta", "Alpha"}));
  // Paging applies after the show has been reduced to one row: the second of three rows is Beta,
  // not another episode.
  EXPECT_EQ(List(q, 1, 1), (std::vector<std::string>{"Beta"}));
  // Every sort key lists the same rows, each by the columns it reads.
  for (const char* sort :
       {"yearAsc", "yearDesc", "titleDesc", "ratingAsc", "ratingDesc", "createdAtAsc", "createdAtDesc"}) {
    // The titles are sorted before the comparison, so this checks that each key runs and loses no
    // row, not the order it gives.
    std::vector<std::string> listed = List({.Filter = "continue", .Sort = sort});
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Alpha", "Beta", "Show E2"})) << sort;
  }
  EXPECT_TRUE(List({.Filter = "continue", .Category = "other"}).empty());

  // An episode without a series id stands alone.
  MediaItem loose = Item(d::kMediaItemTypeEpisode, "Loose", "/tv/loose");
  // TopTmdbID stays empty. The shared parent id 11 must not be enough to merge this episode with
  // the show's row.
  loose.TmdbID = "99", loose.ParentTmdbID = "11";
  loose = Insert(loose);
  // Watch finds the ID through this map, so the new row has to be entered first.
  by_title_["Loose"] = loose;
  Watch("Loose", 1300);
  EXPECT_EQ(List(q), (std::vector<std::string>{"Loose", "Show E2", "Beta", "Alpha"}));
}

TEST_F(MediaListTest, ContinuePageCarriesTheTotalOfTheWholeList) {
  Watch("Show E1", 1000);
  Watch("Show E2", 1100);
  Watch("Alpha", 900);
  Watch("Beta", 1050);
  // The total counts the rows after the reduction to one per show: four watches make three rows.
  // It stays 3 past the end, where the page has no row that could carry it.
  struct Case {
    MediaListQuery query;
    int offset, limit;
    std::vector<std::string> page;
    int64_t total;
  } cases[] = {
      {{.Filter = "continue"}, 0, 0, {"Show E2", "Beta", "Alpha"}, 3},
      {{.Filter = "continue"}, 1, 1, {"Beta"}, 3},
      {{.Filter = "continue"}, -4, 2, {"Show E2", "Beta"}, 3},
      {{.Filter = "continue"}, 3, 2, {}, 3},  // past the end
      {{.Filter = "continue", .Category = "movie", .Year = 1999}, 0, 10, {"Beta"}, 1},
      {{.Filter = "continue", .Category = "other"}, 0, 10, {}, 0},
  };
  for (const auto& c : cases) {
    ASSERT_OK_AND_ASSIGN(MediaListPage page,
                         store().ListContinueMediaPage(user_, c.query, d::PaginationMeta::Of(c.offset, c.limit)));
    EXPECT_EQ(Titles(page.Items), c.page) << c.offset << "/" << c.limit;
    EXPECT_EQ(Titles(page.Items), List(c.query, c.offset, c.limit)) << "the same page as the list";
    EXPECT_EQ(page.Total, c.total) << c.offset << "/" << c.limit;
    // List compares counts only for unpaged calls, so the count is asked for here to cover the
    // paged cases too.
    ASSERT_OK_AND_ASSIGN(int64_t count, store().CountMedia(user_, c.query));
    EXPECT_EQ(page.Total, count);
  }
}

TEST_F(MediaListTest, PageCarriesTheStatesOfItsItemsOnly) {
  // Alpha is completed and still expected under continue, since its progress is above 0.
  Watch("Alpha", 100, 10, true);
  // As an episode, E1 shows up under continue but not in the recent or watched cases, which keep
  // to top-level items.
  Watch("Show E1", 1000, 25);
  ASSERT_OK(store().SetFavorite(user_, id("Zeta"), At(500)));
  // A state row of another user on one of this user's items: watched,
  // started and a favourite, so that any list leaking it would show it.
  ASSERT_OK(pool_->Exec(
      "INSERT INTO media_user_states (user_id, media_item_id, progress_seconds, last_watched_at, completed_at, "
      "favorite_at) VALUES ($1, $2, 30, now(), now(), now())",
      {NewUser(), id("Beta")}));
  struct Case {
    const char* name;
    MediaListQuery query;
    int offset, limit;
    std::vector<std::string> page;
    // The titles on the page that carry a state, in page order.
    std::vector<std::string> with_state;
    int64_t total;
  } cases[] = {
      {"whole list", {}, 0, 0, {"Zeta", "Folder", "Show", "Beta", "Alpha"}, {"Zeta", "Alpha"}, 5},
      {"a page without states", {}, 1, 2, {"Folder", "Show"}, {}, 5},
      {"a page past the end", {}, 5, 2, {}, {}, 5},
      {"filtered", {.Category = "movie"}, 0, 0, {"Beta", "Alpha"}, {"Alpha"}, 2},
      {"recent", {.Filter = "recent"}, 0, 0, {"Alpha"}, {"Alpha"}, 1},
      {"watched", {.Filter = "watched"}, 0, 0, {"Alpha"}, {"Alpha"}, 1},
      {"favourites", {.Filter = "favorite"}, 0, 0, {"Zeta"}, {"Zeta"}, 1},
      {"continue", {.Filter = "continue"}, 0, 0, {"Show E1", "Alpha"}, {"Show E1", "Alpha"}, 2},
      {"continue, second page", {.Filter = "continue"}, 1, 1, {"Alpha"}, {"Alpha"}, 2},
  };
  for (const auto& c : cases) {
    ASSERT_OK_AND_ASSIGN(MediaListPage page,
                         store().ListMediaPage(user_, c.query, d::PaginationMeta::Of(c.offset, c.limit)));
    EXPECT_EQ(Titles(page.Items), c.page) << c.name;
    EXPECT_EQ(page.Total, c.total) << c.name;
    std::vector<std::string> with_state;
    for (const auto& item : page.Items) {
      // States are keyed by item ID, and an item the user has no state for is simply not in the
      // map.
      auto it = page.States.find(item.ID);
      if (it == page.States.end()) continue;
      with_state.push_back(item.Title);
      // The state is read again on its own, so the page's copy is compared field by field with
      // what is stored.
      ASSERT_OK_AND_ASSIGN(auto stored, store().FindMediaState(user_, item.ID));
      ASSERT_TRUE(stored.has_value()) << c.name << ": " << item.Title;
      EXPECT_EQ(it->second.ID, stored->ID) << c.name << ": " << item.Title;
      EXPECT_EQ(it->second.UserID, user_) << c.name << ": " << item.Title;
      EXPECT_EQ(it->second.ProgressSeconds, stored->ProgressSeconds) << c.name << ": " << item.Title;
      EXPECT_EQ(it->second.LastWatchedAt, stored->LastWatchedAt) << c.name << ": " << item.Title;
      EXPECT_EQ(it->second.CompletedAt, stored->CompletedAt) << c.name << ": " << item.Title;
      EXPECT_EQ(it->second.FavoriteAt, stored->FavoriteAt) << c.name << ": " << item.Title;
    }
    EXPECT_EQ(with_state, c.with_state) << c.name;
    // Each title collected above accounts for one entry, so a larger map would hold a state for an
    // item that is not on the page.
    EXPECT_EQ(page.States.size(), with_state.size()) << c.name << ": only the page's items have states";
  }
}

// The caller's step runs once on each page, before the page is returned
// with its total; its error is the list's.
TEST_F(MediaListTest, PageStepRunsOnEveryListShape) {
  // Gives the continue case its single row; the other two shapes list rows without any watch
  // state.
  Watch("Alpha", 100);
  struct Case {
    const char* name;
    MediaListQuery query;
    std::vector<std::string> page;
    int64_t total;
  } cases[] = {
      {"whole list", {}, {"Zeta", "Folder", "Show", "Beta", "Alpha"}, 5},
      {"filtered", {.Category = "movie", .Year = 2020}, {"Alpha"}, 1},
      {"continue", {.Filter = "continue"}, {"Alpha"}, 1},
  };
  for (const auto& c : cases) {
    // Collects the titles at every call of the step. Equality with a list of exactly one page
    // shows both that it ran once and that the items were already filled in.
    std::vector<std::vector<std::string>> seen;
    ASSERT_OK_AND_ASSIGN(MediaListPage page,
                         store().ListMediaPage(user_, c.query, d::PaginationMeta::Of(0, 0), [&](MediaListPage& p) {
                           seen.push_back(Titles(p.Items));
                           return util::Ok();
                         }));
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{c.page})) << c.name;
    EXPECT_EQ(Titles(page.Items), c.page) << c.name;
    EXPECT_EQ(page.Total, c.total) << c.name;
    // When the step fails, the call returns that error with its message unchanged, and no page.
    auto failed = store().ListMediaPage(user_, c.query, d::PaginationMeta::Of(0, 0),
                                        [](MediaListPage&) { return util::Fail("decoration failed"); });
    ASSERT_FALSE(failed) << c.name;
    EXPECT_EQ(failed.error().message(), "decoration failed") << c.name;
  }
}

// The list statements, whose best plans depend on their filters' values,
// are planned for them on every run, never kept prepared on a connection
// however often a list runs (from its sixth run on a prepared statement
// may take a generic plan); the decorations' statements are kept.
TEST_F(MediaListTest, ListsArePlannedForTheirFiltersOnEveryRun) {
  // The view pg_prepared_statements shows only the statements of the session that reads it. With a
  // single connection, the store's queries and the check are bound to share that session.
  auto opened = db::Pool::Open(testsupport::TestDatabaseDSN(), {.max_open = 1, .max_idle = 1});
  ASSERT_TRUE(opened) << opened.error().message();
  db::Pool& session = **opened;
  Store one = NewStore(*opened);
  auto prepared = [&] {
    auto rows = session.Exec("SELECT count(*) FROM pg_prepared_statements");
    EXPECT_TRUE(rows) << (rows ? "" : rows.error().message());
    // A failed check gives -1, which matches neither of the expected counts, 0 and 1.
    return rows ? (*rows)[0][0].as<int>() : -1;
  };
  struct Case {
    const char* name;
    MediaListQuery query;
    std::vector<std::string> want;
  } cases[] = {
      {"genre and year", {.Genre = "剧情", .Year = 2020}, {"Alpha"}},
      {"year", {.Year = 2020}, {"Show", "Alpha"}},
      {"language", {.Language = "en"}, {"Alpha"}},
      {"region", {.Region = "US"}, {"Alpha"}},
      {"resolution", {.Resolution = "1080P"}, {"Beta"}},
      {"category and year, by title", {.Category = "movie", .Year = 1999, .Sort = "titleAsc"}, {"Beta"}},
  };
  for (const auto& c : cases) {
    // Seven runs go past the sixth, from which a prepared statement could switch to a generic
    // plan.
    for (int run = 1; run <= 7; ++run) {
      ASSERT_OK_AND_ASSIGN(MediaListPage page, one.ListMediaPage(user_, c.query, d::PaginationMeta::Of(0, 0)));
      EXPECT_EQ(Titles(page.Items), c.want) << c.name << ", run " << run;
      EXPECT_EQ(page.Total, static_cast<int64_t>(c.want.size())) << c.name << ", run " << run;
    }
    EXPECT_EQ(prepared(), 0) << c.name;
  }
  for (int run = 1; run <= 7; ++run) {
    // Gone is the only trashed row and has no genre, so this list is empty while the film count
    // below is 1.
    ASSERT_OK_AND_ASSIGN(auto trashed, one.ListDeletedMedia(user_, MediaListQuery{.Genre = "剧情"}));
    EXPECT_TRUE(trashed.empty());
    ASSERT_OK_AND_ASSIGN(auto count, one.CountDeletedMedia(user_, MediaListQuery{.Category = "movie"}));
    EXPECT_EQ(count, 1);
  }
  EXPECT_EQ(prepared(), 0) << "trash";
  for (int run = 1; run <= 7; ++run) {
    ASSERT_OK_AND_ASSIGN(auto found, one.SearchMediaByCategory(user_, "Alph"));
    EXPECT_EQ(Titles(found.Movies), std::vector<std::string>{"Alpha"}) << "run " << run;
  }
  EXPECT_EQ(prepared(), 0) << "keyword search";
  // After two runs the view must still hold one statement, so the second run reused the first's.
  // This also shows that the view does report kept statements, which gives the zeros above their
  // meaning.
  for (int run = 1; run <= 2; ++run) {
    ASSERT_OK_AND_ASSIGN(auto episodes, one.CountEpisodesBySeasonTmdbIDs(user_, {"11"}));
    EXPECT_EQ(episodes, (std::map<std::string, int64_t>{{"11", 3}}));
  }
  EXPECT_EQ(prepared(), 1) << "the episode count keeps its plan";
}

TEST_F(MediaListTest, Trash) {
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {id("Show E1")}));
  // Gone was trashed in SetUp, moments before E1. Moving its deletion back an hour fixes the order
  // without relying on the clock.
  ASSERT_OK(
      pool_->Exec("UPDATE media_items SET deleted_at = deleted_at - interval '1 hour' WHERE id = $1", {id("Gone")}));
  // The series and the folder are trashed too, but the trash lists neither. That is why year 2020
  // finds nothing, although Show has that year.
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {id("Show"), id("Folder")}));
  struct Case {
    const char* name;
    MediaListQuery query;
    std::vector<std::string> want;
  } cases[] = {
      {"all, newest deletion first", {}, {"Show E1", "Gone"}},
      {"tv is episodes", {.Category = "tv"}, {"Show E1"}},
      {"movie", {.Category = "movie"}, {"Gone"}},
      {"year", {.Year = 2020}, {}},
      {"title sort", {.Sort = "titleAsc"}, {"Gone", "Show E1"}},
  };
  for (const auto& c : cases) {
    auto items = store().ListDeletedMedia(user_, c.query);
    ASSERT_TRUE(items) << items.error().message();
    EXPECT_EQ(Titles(*items), c.want) << c.name;
    auto count = store().CountDeletedMedia(user_, c.query);
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, static_cast<int64_t>(c.want.size())) << c.name;
  }
  // A limit of 1 takes the newest deletion, while 0 means no limit and returns both rows.
  ASSERT_OK_AND_ASSIGN(auto batch, store().ListDeletedMediaBatch(user_, {}, 1));
  EXPECT_EQ(Titles(batch), (std::vector<std::string>{"Show E1"}));
  ASSERT_OK_AND_ASSIGN(auto whole, store().ListDeletedMediaBatch(user_, {}, 0));
  EXPECT_EQ(whole.size(), 2u);
}

TEST(MediaListQueryRecord, Normalize) {
  // The blanks differ on purpose: plain spaces, a tab and the full-width space U+3000 all have to
  // be trimmed.
  MediaListQuery q{.Filter = " recent",
                   .Genre = " 剧情\u3000",
                   .Language = " en ",
                   .Region = "\tUS",
                   .Resolution = " 4K ",
                   .Sort = " titleAsc"};
  MediaListQuery n = q.Normalize();
  // Source and Category were left empty, and normalizing turns them into "all".
  EXPECT_EQ(n.Source, "all");
  EXPECT_EQ(n.Category, "all");
  EXPECT_EQ(n.Genre, "剧情");
  EXPECT_EQ(n.Language, "en");
  EXPECT_EQ(n.Region, "US");
  EXPECT_EQ(n.Resolution, "4K");
  // Filter and Sort are not trimmed and keep their leading space.
  EXPECT_EQ(n.Filter, " recent");
  EXPECT_EQ(n.Sort, " titleAsc");
  // Normalize returns a changed copy, so the query it was called on still has its empty category.
  EXPECT_EQ(q.Category, "");
}

}  // namespace media_list_test_cc
}  // namespace
}  // namespace media::store
