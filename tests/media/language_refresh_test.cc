/*
 * Drives the language refresh of a library path with prepared provider answers and checks the
 * rows, the published events and the returned count. Most tests store rows, register answers under
 * keys such as "movie:1" or "episode:100:2:1", run the refresh and read the results. They cover
 * batch sizes, how a failing row differs from a failing service, trashed rows, ancestors and
 * cancellation. The last test skips the refresh and checks only how rows are split into batches.
 */
#include <gtest/gtest.h>

#include "catalogue_writes_fixture.h"
#include "http/client/client.h"
#include "media/command/language_refresh_batches.h"
#include "mediameta/tmdb/service_fault.h"

namespace media::testing {
namespace {
namespace language_refresh_test_cc {

using LanguageRefreshTest = CatalogueWritesTest;

std::vector<uint64_t> IDsOf(const std::vector<domain::MediaItem>& rows) {
  std::vector<uint64_t> ids;
  for (const auto& row : rows) ids.push_back(row.ID);
  return ids;
}

// The 45 films make batches of 20, 20 and 5, and each batch publishes one "refresh" event with its
// ids, so the event sizes show the batch limits.
TEST_F(LanguageRefreshTest, FilmsInBatchesOfTwenty) {
  std::vector<domain::MediaItem> films;
  for (int i = 1; i <= 45; ++i) {
    auto film = Item(domain::kMediaItemTypeMovie, "Old", "/lib/" + std::to_string(i) + ".mkv");
    film.TmdbID = std::to_string(i);
    film.DurationSeconds = 1234;
    films.push_back(film);
    provider_->SetID("movie:" + std::to_string(i), MovieMeta(std::to_string(i), "Neu " + std::to_string(i)));
  }
  films = Insert(films);
  Favorite(films[0].ID);

  auto done = op_->RefreshMediaLanguageByLibraryPath("/lib");
  ASSERT_TRUE(done.Status) << done.Status.error().message();
  EXPECT_EQ(done.Count, 45);
  std::vector<size_t> sizes;
  for (const auto& e : Events()) {
    EXPECT_EQ(e.type, "refresh");
    sizes.push_back(e.ids.size());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{20, 20, 5}));
  // The title is replaced, while the duration, the creation time and the user's favourite state
  // must outlive the rewrite.
  auto row = Row(films[0].ID);
  EXPECT_EQ(row->Title, "Neu 1");
  EXPECT_EQ(row->DurationSeconds, 1234);
  EXPECT_EQ(row->CreatedAt, films[0].CreatedAt);
  EXPECT_TRUE(HasState(films[0].ID));
}

TEST_F(LanguageRefreshTest, AFailedRowIsSkippedAndTheRestOfItsBatchCommits) {
  // The trigger makes the database refuse updates to one path. In PostgreSQL an error aborts the
  // surrounding transaction unless a savepoint contains it, so this failure has to be kept apart
  // from its neighbours' writes. The drop before the create clears a trigger left by an earlier
  // run.
  ASSERT_TRUE(pool_->Exec(R"sql(
    CREATE OR REPLACE FUNCTION zeq_test_poison_row() RETURNS trigger AS $$
    BEGIN
      IF OLD.path = '/lib/zeq-poison.mkv' THEN RAISE EXCEPTION 'injected failure'; END IF;
      RETURN NEW;
    END $$ LANGUAGE plpgsql;
    DROP TRIGGER IF EXISTS zeq_test_poison_row ON media_items;
    CREATE TRIGGER zeq_test_poison_row BEFORE UPDATE ON media_items
      FOR EACH ROW EXECUTE FUNCTION zeq_test_poison_row();
  )sql"));
  auto first = Movie("1", "/lib/a.mkv");
  auto poison = Movie("2", "/lib/zeq-poison.mkv");
  auto no_tmdb = Movie("3", "/lib/c.mkv");  // TMDB has no such film
  auto last = Movie("4", "/lib/d.mkv");
  // Film 2 gets an answer so that it fails at the write, whereas film 3 has none and fails at the
  // lookup.
  for (const char* id : {"1", "2", "4"}) provider_->SetID(std::string("movie:") + id, MovieMeta(id, "Neu"));

  auto done = op_->RefreshMediaLanguageByLibraryPath("/lib");
  // Dropped ahead of the fatal checks, which would return early and leave the trigger on the table
  // for later tests.
  ASSERT_TRUE(pool_->Exec("DROP TRIGGER zeq_test_poison_row ON media_items"));
  ASSERT_TRUE(done.Status) << done.Status.error().message();
  EXPECT_EQ(done.Count, 2);
  EXPECT_EQ(Row(first.ID)->Title, "Neu");
  EXPECT_EQ(Row(poison.ID)->Title, "Movie 2");
  EXPECT_EQ(Row(no_tmdb.ID)->Title, "Movie 3");
  EXPECT_EQ(Row(last.ID)->Title, "Neu");
  auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].ids, (std::vector<uint64_t>{first.ID, last.ID}));
}

// TMDB out of reach is no fault of a row: the refresh stops with it instead
// of passing every row by as failed, and writes nothing of its batch.
TEST_F(LanguageRefreshTest, AnUnreachableTMDBStopsTheRefresh) {
  Movie("1", "/lib/a.mkv");
  auto second = Movie("2", "/lib/b.mkv");
  provider_->SetID("movie:1", util::Fail(http::client::kErrTransport));
  // Film 2 has a ready answer, yet it must keep its old title: the transport error on film 1 ends
  // the run rather than being passed over as one skipped row.
  provider_->SetID("movie:2", MovieMeta("2", "Neu"));

  auto done = op_->RefreshMediaLanguageByLibraryPath("/lib");
  ASSERT_FALSE(done.Status);
  EXPECT_TRUE(mediameta::tmdb::IsServiceFault(done.Status.error())) << done.Status.error().message();
  EXPECT_EQ(done.Count, 0);
  EXPECT_EQ(Row(second.ID)->Title, "Movie 2");
  EXPECT_TRUE(Events().empty());
}

TEST_F(LanguageRefreshTest, SeasonsOneBatchEachWithTheirAncestors) {
  auto series = Series("100");
  auto s1 = Season("100", "s1", 1);
  auto s2 = Season("100", "s2", 2);
  // Episode 2 of season 2 is stored before episode 1, and both before the episode of season 1, so
  // the order of the events has to come from the season and episode numbers.
  auto s2e2 = Episode("100", "s2", 2, 2, "/lib/s2e2.mkv");
  auto s2e1 = Episode("100", "s2", 2, 1, "/lib/s2e1.mkv");
  auto s1e1 = Episode("100", "s1", 1, 1, "/lib/s1e1.mkv");
  auto plain = Videos({"/lib/x.mkv", "/lib/y.mkv"});
  provider_->SetID("series:100", SeriesMeta("100", "Serie"));
  provider_->SetID("season:100:1", SeasonMeta("100", "s1", 1));
  provider_->SetID("season:100:2", SeasonMeta("100", "s2", 2));
  for (auto [s, e] : {std::pair{1, 1}, {2, 1}, {2, 2}}) {
    provider_->SetID("episode:100:" + std::to_string(s) + ":" + std::to_string(e),
                     EpisodeMeta("100", "s" + std::to_string(s), s, e, "Folge " + std::to_string(e)));
  }

  auto done = op_->RefreshMediaLanguageByLibraryPath("/lib");
  ASSERT_TRUE(done.Status) << done.Status.error().message();
  // Three episodes are counted; the series row is rewritten along with them but appears neither in
  // the count nor in the events.
  EXPECT_EQ(done.Count, 3);
  auto events = Events();
  ASSERT_EQ(events.size(), 3u);  // the videos' "add", then one per season in key order
  EXPECT_EQ(events[1].ids, (std::vector<uint64_t>{s1e1.ID}));
  EXPECT_EQ(events[2].ids, (std::vector<uint64_t>{s2e1.ID, s2e2.ID}));
  EXPECT_EQ(Row(s2e2.ID)->Title, "Folge 2");
  EXPECT_EQ(Row(s2e2.ID)->ParentTmdbID, "s2");
  EXPECT_EQ(Row(series.ID)->Title, "Serie");
  EXPECT_EQ(Row(s1.ID)->Title, "Season 1");
  EXPECT_EQ(Row(s2.ID)->Title, "Season 2");
  // Plain videos take no part, so even their update time must stand still.
  EXPECT_EQ(Row(plain[0].ID)->UpdatedAt, plain[0].UpdatedAt);
  for (const auto& call : provider_->Calls()) EXPECT_FALSE(call.what.starts_with("file:")) << call.what;
}

TEST_F(LanguageRefreshTest, TrashedEpisodesAndSpecials) {
  auto series = Series("100");
  Trash({series.ID});
  auto trashed = Episode("100", "s1", 1, 1, "/lib/e1.mkv");  // its season row is missing
  Trash({trashed.ID});
  // For series 200 only the series answer is registered. The specials are still counted, though
  // they keep their titles, and their series becomes "Andere"; with the trashed episode that makes
  // the count of 3.
  auto special1 = Episode("200", "virtual:200:special", -2, 1, "/lib/sp1.mkv");
  auto special2 = Episode("200", "virtual:200:special", -2, 2, "/lib/sp2.mkv");
  auto other = Series("200");
  provider_->SetID("series:100", SeriesMeta("100", "Serie"));
  provider_->SetID("series:200", SeriesMeta("200", "Andere"));
  provider_->SetID("season:100:1", SeasonMeta("100", "s1", 1));
  provider_->SetID("episode:100:1:1", EpisodeMeta("100", "s1", 1, 1, "Folge 1"));

  auto done = op_->RefreshMediaLanguageByLibraryPath("/lib");
  ASSERT_TRUE(done.Status) << done.Status.error().message();
  EXPECT_EQ(done.Count, 3);
  auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].ids, (std::vector<uint64_t>{special1.ID, special2.ID}));  // live rows first
  EXPECT_EQ(events[1].ids, (std::vector<uint64_t>{trashed.ID}));
  EXPECT_EQ(Row(other.ID)->Title, "Andere");
  EXPECT_EQ(Row(special1.ID)->Title, "Episode 1");  // not fetched
  EXPECT_EQ(Row(trashed.ID)->Title, "Folge 1");
  EXPECT_TRUE(Trashed(trashed.ID));
  EXPECT_EQ(Row(series.ID)->Title, "Serie");
  EXPECT_TRUE(Trashed(series.ID));
  // Trashed rows are searched too, so a season created straight into the trash would be noticed.
  ASSERT_OK_AND_ASSIGN(auto season,
                       store().FindMediaItemByTypeAndTmdbID(user_, "Season", "s1", media::store::RowsSeen::kAll));
  EXPECT_FALSE(season);  // ancestors of trashed episodes are rewritten, never created
}

// A trashed episode's series is rewritten only where its row is stored: with
// no row to write, its series is not asked of TMDB at all.
TEST_F(LanguageRefreshTest, NoSeriesRequestForATrashedEpisodeWithoutSeriesRow) {
  auto kept = Series("100");
  Trash({kept.ID});
  auto with_row = Episode("100", "s1", 1, 1, "/lib/a1.mkv");
  auto without_row = Episode("300", "t1", 1, 1, "/lib/b1.mkv");
  Trash({with_row.ID, without_row.ID});
  for (const char* id : {"100", "300"}) {
    // Both series have answers ready, so a request for 300 would show up in the call list and
    // could not be mistaken for a failed lookup.
    provider_->SetID(std::string("series:") + id, SeriesMeta(id, "Serie"));
    provider_->SetID(std::string("episode:") + id + ":1:1", EpisodeMeta(id, "s1", 1, 1, "Folge 1"));
  }
  provider_->SetID("season:100:1", SeasonMeta("100", "s1", 1));
  provider_->SetID("season:300:1", SeasonMeta("300", "t1", 1));

  auto done = op_->RefreshMediaLanguageByLibraryPath("/lib");
  ASSERT_TRUE(done.Status) << done.Status.error().message();
  EXPECT_EQ(done.Count, 2);
  EXPECT_EQ(Row(without_row.ID)->Title, "Folge 1");
  EXPECT_EQ(Row(kept.ID)->Title, "Serie");
  std::vector<std::string> series_calls;
  for (const auto& call : provider_->Calls()) {
    if (call.what.starts_with("series:")) series_calls.push_back(call.what);
  }
  EXPECT_EQ(series_calls, (std::vector<std::string>{"series:100"}));
  ASSERT_OK_AND_ASSIGN(auto created,
                       store().FindMediaItemByTypeAndTmdbID(user_, "Series", "300", media::store::RowsSeen::kAll));
  EXPECT_FALSE(created);
}

TEST_F(LanguageRefreshTest, CancellationKeepsTheCommittedBatches) {
  std::vector<domain::MediaItem> films;
  for (int i = 1; i <= 25; ++i) {
    auto film = Item(domain::kMediaItemTypeMovie, "Old", "/lib/" + std::to_string(i) + ".mkv");
    film.TmdbID = std::to_string(i);
    films.push_back(film);
    provider_->SetID("movie:" + std::to_string(i), MovieMeta(std::to_string(i), "Neu"));
  }
  Insert(films);
  auto cancel = util::WithCancel(util::Context::Background());
  // The handler runs synchronously, as Async(false) asks, so the cancel lands while the first
  // batch's event is being published and before the second batch begins. Of the 25 films, 20 are
  // committed and counted.
  auto unsubscribe = event::NewMediaItemEventSubscriber(user_).SubscribeMediaItemChange(
      [&](event::MediaItemChangePayloadPtr) { cancel.cancel(); }, {runtime::teventbus::Async(false)});
  auto done = op_->RefreshMediaLanguageByLibraryPathWithContext(cancel.ctx, "/lib");
  // Unsubscribed before the fatal checks, because the handler holds a reference to the local
  // cancel object.
  unsubscribe();
  ASSERT_FALSE(done.Status);
  EXPECT_TRUE(done.Status.error().Is(util::kErrCanceled));
  EXPECT_EQ(done.Count, 20);
}

TEST(LanguageRefreshBatchesTest, WhatGoesWhere) {
  auto row = [](uint64_t id, std::string type, std::string tmdb, std::string parent, std::string top, int season,
                int episode) {
    domain::MediaItem item;
    item.ID = id;
    item.ItemType = type;
    item.TmdbID = tmdb;
    item.ParentTmdbID = parent;
    item.TopTmdbID = top;
    item.SeasonNumber = season;
    item.EpisodeNumber = episode;
    return item;
  };
  // Rows 2, 6, 7 and 8 go nowhere: a film without a TMDB id, an episode without a season id, one
  // numbered 0, and a plain video. Rows 4 and 9 carry the same episode number, and both stay.
  std::vector<domain::MediaItem> rows = {
      row(1, "Movie", "603", "", "", 0, 0),    row(2, "Movie", "", "", "", 0, 0),
      row(3, "Episode", "e", "s2", "9", 2, 5), row(4, "Episode", "e", "s2", "9", 2, 1),
      row(5, "Episode", "e", "s1", "9", 1, 1), row(6, "Episode", "e", "", "9", 1, 2),
      row(7, "Episode", "e", "s1", "9", 1, 0), row(8, "Video", "", "", "", 0, 0),
      row(9, "Episode", "e", "s2", "9", 2, 1),
  };
  auto batches = command::buildLanguageRefreshBatches(rows);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].kind, "movies");
  EXPECT_EQ(IDsOf(batches[0].items), (std::vector<uint64_t>{1}));
  EXPECT_EQ(batches[1].kind, "episode_season");
  EXPECT_EQ(IDsOf(batches[1].items), (std::vector<uint64_t>{5}));
  // Season 2 comes after season 1 although its rows come first in the input; inside it, episode 1
  // (rows 4 and 9) goes ahead of episode 5 (row 3).
  EXPECT_EQ(IDsOf(batches[2].items), (std::vector<uint64_t>{4, 9, 3}));
}

}  // namespace language_refresh_test_cc
}  // namespace
}  // namespace media::testing
