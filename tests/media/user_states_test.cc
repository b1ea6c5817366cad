/*
 * Checks the store's record of what a user did with an item: watch progress, completion,
 * favourite, and chosen subtitle and audio. One row per user and item holds all of it, and each
 * writer changes its own columns and leaves the others. The tests write through the store and
 * mostly read back through State. They use SQL directly on the pool to insert a duplicate row, set
 * an update time back, or look at rows across users.
 */
#include <gtest/gtest.h>

#include <functional>

#include "catalogue_fixture.h"
#include "media/domain/media_item_type.h"
#include "media/store/errors.h"

namespace media::store {
namespace {
namespace user_states_test_cc {

using domain::MediaItem;
using domain::MediaUserState;
using testing::At;
using testing::CatalogueTest;

class UserStatesTest : public CatalogueTest {
 protected:
  // For rows that must exist. A missing row fails the test but returns an empty state instead of
  // dereferencing nothing, so the caller can run on. Tests that expect no row call FindMediaState
  // themselves.
  MediaUserState State(uint64_t id) {
    auto found = store().FindMediaState(user_, id);
    EXPECT_TRUE(found && found->has_value());
    return found && *found ? **found : MediaUserState{};
  }
};

TEST_F(UserStatesTest, UpsertsChangeOnlyTheirColumns) {
  MediaItem item = Insert(Item(domain::kMediaItemTypeMovie, "m", "/m.mkv"));
  ASSERT_OK(store().UpsertWatchProgress(user_, item.ID, 100, At(1000), std::nullopt));
  MediaUserState first = State(item.ID);
  EXPECT_EQ(first.ProgressSeconds, 100);
  EXPECT_EQ(first.LastWatchedAt, At(1000));
  EXPECT_FALSE(first.CompletedAt);
  EXPECT_FALSE(first.FavoriteAt);
  EXPECT_EQ(first.SelectedAudioID, "");
  // The first write creates the row, so both times come from the same insert and are equal.
  EXPECT_EQ(first.CreatedAt, first.UpdatedAt);

  // The subtitle and audio choices are written between two progress reports. If the last report
  // rewrote the whole row, both choices would be lost; if an upsert inserted a new row, the id
  // compared below would change.
  ASSERT_OK(store().UpsertWatchProgress(user_, item.ID, 200, At(2000), At(2000)));
  ASSERT_OK(store().UpsertSelectedSubtitle(user_, item.ID, "off"));
  ASSERT_OK(store().UpsertSelectedAudio(user_, item.ID, "embedded:1"));
  ASSERT_OK(store().UpsertWatchProgress(user_, item.ID, 300, std::nullopt, std::nullopt));
  MediaUserState later = State(item.ID);
  EXPECT_EQ(later.ID, first.ID);
  EXPECT_EQ(later.ProgressSeconds, 300);
  EXPECT_FALSE(later.LastWatchedAt) << "no last watched time overwrites with null";
  EXPECT_EQ(later.CompletedAt, At(2000)) << "a completion time survives reports without one";
  EXPECT_EQ(later.SelectedSubtitleID, "off");
  EXPECT_EQ(later.SelectedAudioID, "embedded:1");

  // A second row for the same user and item is refused by the unique index.
  auto dup = pool_->Exec("INSERT INTO media_user_states (user_id, media_item_id) VALUES ($1, $2)", {user_, item.ID});
  EXPECT_FALSE(dup);
}

// The update time tells which of two states of one file was written last
// (copies of a file merge by it), so every write moves it.
TEST_F(UserStatesTest, EveryWriteMovesTheUpdateTime) {
  MediaItem item = Insert(Item(domain::kMediaItemTypeMovie, "m", "/m.mkv"));
  ASSERT_OK(store().UpsertWatchProgress(user_, item.ID, 100, At(1000), At(1000)));
  using Write = std::function<util::Status()>;
  // These run in order on one row, which the write above has created. The un-favourite case
  // depends on that, because without a row it would create none and there would be no update time
  // to read.
  const std::pair<const char*, Write> writes[] = {
      {"progress", [&] { return store().UpsertWatchProgress(user_, item.ID, 50, At(2000), std::nullopt); }},
      {"progress with completion", [&] { return store().UpsertWatchProgress(user_, item.ID, 60, At(3000), At(3000)); }},
      {"subtitle", [&] { return store().UpsertSelectedSubtitle(user_, item.ID, "off"); }},
      {"audio", [&] { return store().UpsertSelectedAudio(user_, item.ID, "embedded:1"); }},
      {"favourite", [&] { return store().SetFavorite(user_, item.ID, At(4000)); }},
      {"un-favourite", [&] { return store().SetFavorite(user_, item.ID, std::nullopt); }},
      {"clear", [&] { return store().ClearWatchProgress(user_, item.ID); }},
  };
  for (const auto& [name, write] : writes) {
    // Sets the update time back before each write, so the check does not depend on the clock
    // moving on between two quick writes.
    ASSERT_TRUE(
        pool_->Exec("UPDATE media_user_states SET updated_at = '2000-01-01Z' WHERE media_item_id = $1", {item.ID}));
    ASSERT_OK(write());
    // The number is the start of the year 2000 in Unix seconds, the same instant as the date set
    // above. A write that left the update time alone would compare equal and fail.
    EXPECT_GT(State(item.ID).UpdatedAt, At(946684800)) << name;
  }
}

// Four writers are tried on three kinds of id: another user's item, a trashed item, and an id
// without a row. All twelve calls must give the same error, so a caller cannot tell the three
// cases apart.
TEST_F(UserStatesTest, WritesForAnItemNotLiveOfTheUserAreNotFound) {
  MediaItem trashed = Insert(Item(domain::kMediaItemTypeMovie, "trashed"));
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {trashed.ID}));
  const std::string other_user = NewUser();
  MediaItem theirs = Item(domain::kMediaItemTypeMovie, "theirs");
  theirs.UserID = other_user;
  theirs = Insert(theirs);
  // Gives the owner's row a known progress of 7. A refused write that still reached this row would
  // change it to 50, or fill in the audio or favourite that the query below expects to be empty.
  ASSERT_OK(store().UpsertWatchProgress(other_user, theirs.ID, 7, At(10), std::nullopt));

  using Write = std::function<util::Status(uint64_t)>;
  const std::pair<const char*, Write> writes[] = {
      {"progress", [&](uint64_t id) { return store().UpsertWatchProgress(user_, id, 50, At(20), At(20)); }},
      {"subtitle", [&](uint64_t id) { return store().UpsertSelectedSubtitle(user_, id, "off"); }},
      {"audio", [&](uint64_t id) { return store().UpsertSelectedAudio(user_, id, "embedded:1"); }},
      {"favourite", [&](uint64_t id) { return store().SetFavorite(user_, id, At(30)); }},
  };
  const std::pair<const char*, uint64_t> ids[] = {
      {"another user's item", theirs.ID}, {"trashed item", trashed.ID}, {"no item", theirs.ID + 1000000}};
  for (const auto& [write_name, write] : writes) {
    for (const auto& [id_name, id] : ids) {
      auto status = write(id);
      ASSERT_FALSE(status) << write_name << " on " << id_name;
      EXPECT_TRUE(status.error().Is(kErrRecordNotFound)) << status.error().message();
      EXPECT_EQ(status.error().message(), "record not found") << write_name << " on " << id_name;
    }
  }
  // Selects by item id alone, without a user. This way it would also find a stray row stored under
  // the calling user for someone else's item, or one for the trashed item.
  auto rows = pool_->Exec(
      "SELECT user_id, progress_seconds, selected_audio_id, favorite_at IS NULL FROM media_user_states "
      "WHERE media_item_id = ANY($1::bigint[])",
      {"{" + std::to_string(theirs.ID) + "," + std::to_string(trashed.ID) + "}"});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u) << "only the owner's row";
  EXPECT_EQ((*rows)[0][0].as<std::string>(), other_user);
  EXPECT_EQ((*rows)[0][1].as<int64_t>(), 7);
  EXPECT_EQ((*rows)[0][2].as<std::string>(), "");
  EXPECT_TRUE((*rows)[0][3].as<bool>());
}

TEST_F(UserStatesTest, FavouriteAndUnfavourite) {
  auto items = Insert({Item(domain::kMediaItemTypeMovie, "a"), Item(domain::kMediaItemTypeMovie, "b")});
  ASSERT_OK(store().SetFavorite(user_, items[0].ID, std::nullopt));
  ASSERT_OK_AND_ASSIGN(auto none, store().FindMediaState(user_, items[0].ID));
  EXPECT_FALSE(none.has_value()) << "un-favouriting creates no row";

  // Setting a favourite does create the row, with progress at its default of 0. Taking it back
  // clears the time but keeps the row, which is why the list below still has one entry.
  ASSERT_OK(store().SetFavorite(user_, items[1].ID, At(5000)));
  EXPECT_EQ(State(items[1].ID).FavoriteAt, At(5000));
  EXPECT_EQ(State(items[1].ID).ProgressSeconds, 0);
  ASSERT_OK(store().SetFavorite(user_, items[1].ID, std::nullopt));
  EXPECT_FALSE(State(items[1].ID).FavoriteAt);

  ASSERT_OK_AND_ASSIGN(auto states, store().ListMediaStates(user_, {items[0].ID, items[1].ID}));
  // The result is keyed by media id and has no entry for an item without a state, so callers must
  // expect missing keys.
  EXPECT_EQ(states.size(), 1u);
  EXPECT_TRUE(states.contains(items[1].ID));
  ASSERT_OK_AND_ASSIGN(auto foreign, store().ListMediaStates(NewUser(), {items[1].ID}));
  EXPECT_TRUE(foreign.empty());
  ASSERT_OK_AND_ASSIGN(auto empty, store().ListMediaStates(user_, {}));
  EXPECT_TRUE(empty.empty());

  // An empty id list is accepted without an error. The call after it removes the row itself,
  // unlike un-favouriting.
  ASSERT_OK(store().DeleteMediaStatesByMediaIDs(user_, {}));
  ASSERT_OK(store().DeleteMediaStatesByMediaIDs(user_, {items[1].ID}));
  ASSERT_OK_AND_ASSIGN(auto gone, store().FindMediaState(user_, items[1].ID));
  EXPECT_FALSE(gone.has_value());
}

TEST_F(UserStatesTest, ClearingProgressOfSeriesSeasonAndItem) {
  auto series = Item(domain::kMediaItemTypeSeries, "S");
  series.TmdbID = series.TopTmdbID = "100";
  auto season = Item(domain::kMediaItemTypeSeason, "S1");
  season.TmdbID = "101", season.ParentTmdbID = season.TopTmdbID = "100";
  auto episode = Item(domain::kMediaItemTypeEpisode, "E1", "/s/e1.mkv");
  episode.TmdbID = "102", episode.ParentTmdbID = "101", episode.TopTmdbID = "100";
  // Copied from the episode, so it has the same season and series ids. Being in the trash is then
  // what must keep it from being cleared.
  auto trashed = episode;
  trashed.TmdbID = "103", trashed.Path = "/s/e2.mkv";
  auto other_series = episode;
  other_series.TmdbID = "202", other_series.ParentTmdbID = "201", other_series.TopTmdbID = "200";
  other_series.Path = "/t/e1.mkv";
  auto items = Insert({series, season, episode, trashed, other_series});
  // Every item gets its progress, favourite and audio before one of them is trashed, because these
  // writes are refused for a trashed item.
  for (const auto& item : items) {
    ASSERT_OK(store().UpsertWatchProgress(user_, item.ID, 50, At(100), At(100)));
    ASSERT_OK(store().SetFavorite(user_, item.ID, At(7)));
    ASSERT_OK(store().UpsertSelectedAudio(user_, item.ID, "embedded:1"));
  }
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {items[3].ID}));

  struct Case {
    const char* name;
    std::function<util::Status()> clear;
    // The order is series, season, episode, trashed episode, episode of another series. The cases
    // run one after the other on the same rows, so each list includes what was cleared before.
    // Clearing the season resets the season and its live episode but not the series above;
    // clearing the series adds the series row; clearing the single item adds the last one.
    std::vector<bool> cleared;  // per item above
  } cases[] = {
      {"season", [&] { return store().ClearSeasonWatchProgress(user_, "101"); }, {false, true, true, false, false}},
      {"series", [&] { return store().ClearSeriesWatchProgress(user_, "100"); }, {true, true, true, false, false}},
      {"item", [&] { return store().ClearWatchProgress(user_, items[4].ID); }, {true, true, true, false, true}},
  };
  for (const auto& c : cases) {
    ASSERT_OK(c.clear());
    for (size_t i = 0; i < items.size(); ++i) {
      MediaUserState s = State(items[i].ID);
      // Cleared means that progress, last watched time and completion time are all reset; a
      // partial reset counts as not cleared. Favourite and audio choice must outlast each clear.
      // State also finds the row of the trashed item, so reading a state does not need a live
      // item.
      EXPECT_EQ(s.ProgressSeconds == 0 && !s.LastWatchedAt && !s.CompletedAt, c.cleared[i]) << c.name << " " << i;
      EXPECT_EQ(s.FavoriteAt, At(7));
      EXPECT_EQ(s.SelectedAudioID, "embedded:1");
    }
  }
}

TEST_F(UserStatesTest, MostRecentlyPlayedEpisode) {
  std::vector<MediaItem> episodes;
  // The four episodes share one season and one series. They get the times 500, 500, none and 900,
  // and the one with 900 is then trashed.
  for (int i = 0; i < 4; ++i) {
    auto e = Item(domain::kMediaItemTypeEpisode, "E" + std::to_string(i), "/e" + std::to_string(i));
    e.ParentTmdbID = "11", e.TopTmdbID = "10";
    episodes.push_back(e);
  }
  episodes = Insert(episodes);
  ASSERT_OK(store().UpsertWatchProgress(user_, episodes[0].ID, 1, At(500), std::nullopt));
  ASSERT_OK(store().UpsertWatchProgress(user_, episodes[1].ID, 1, At(500), std::nullopt));
  ASSERT_OK(store().UpsertWatchProgress(user_, episodes[2].ID, 1, std::nullopt, std::nullopt));
  ASSERT_OK(store().UpsertWatchProgress(user_, episodes[3].ID, 1, At(900), std::nullopt));
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {episodes[3].ID}));

  // The trashed episode has the latest time but is skipped. The episode without a time must not
  // win either, although PostgreSQL puts nulls first in a descending sort unless told otherwise.
  // That leaves the two at 500, where the higher id decides.
  ASSERT_OK_AND_ASSIGN(auto by_season, store().FindMostRecentlyPlayedEpisodeByParentTmdbID(user_, "11"));
  ASSERT_TRUE(by_season.has_value());
  EXPECT_EQ(by_season->ID, episodes[1].ID) << "equal times: the higher id";
  ASSERT_OK_AND_ASSIGN(auto by_series, store().FindMostRecentlyPlayedEpisodeByTopTmdbID(user_, "10"));
  ASSERT_TRUE(by_series.has_value());
  EXPECT_EQ(by_series->ID, episodes[1].ID);
  // Another user with no plays gets an empty result, not an error.
  ASSERT_OK_AND_ASSIGN(auto none, store().FindMostRecentlyPlayedEpisodeByTopTmdbID(NewUser(), "10"));
  EXPECT_FALSE(none.has_value());
}

}  // namespace user_states_test_cc
}  // namespace
}  // namespace media::store
