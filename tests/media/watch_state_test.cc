/*
 * Drives the operator's progress, track choice, favourite and removal calls on items inserted for
 * one user, then reads the resulting state row straight from the store. Going past the operator
 * for the read shows what a call really wrote, and also that a refused call wrote nothing. The
 * cases depend on how state builds up: completion outlasts a smaller progress, and removal resets
 * progress but leaves favourites and chosen tracks.
 */
#include "command_fixture.h"
#include "media/domain/media_item_type.h"
#include "media/store/errors.h"

namespace media::testing {
namespace {
namespace watch_state_test_cc {

using domain::MediaItem;

class WatchStateTest : public OperatorTest {
 protected:
  // Gives each call its own path through next_, so one test can insert several items. The three
  // track ids attached here are the ones the track cases can select; other ids must be refused.
  MediaItem Playable(int64_t duration) {
    MediaItem item = Item(domain::kMediaItemTypeMovie, "film", "/f/" + std::to_string(next_++) + ".mkv");
    item.DurationSeconds = duration;
    item.Subtitles.push_back({.ID = "embedded:2"});
    item.Subtitles.push_back({.ID = "external:/f/film.zh.srt"});
    item.AudioTracks.push_back({.ID = "embedded:1"});
    return Insert(item);
  }

  // Folds two kinds of absence into one: a store error fails the test and then reads as no state,
  // like a missing row. Callers that dereference the result directly rely on the row being there.
  std::optional<domain::MediaUserState> State(uint64_t id) {
    auto state = store().FindMediaState(user_, id);
    EXPECT_TRUE(state);
    return state ? *state : std::nullopt;
  }

  int next_ = 0;
};

// Either rule completes an item. Of 3600 s, 90% is 3240, so 3239 is not enough. Of 1000 s, 880
// leaves exactly 120 s and counts although 90% would be 900. A 100 s item is within two minutes of
// its end from the start, yet needs progress above zero. With duration 0 no progress completes it.
TEST_F(WatchStateTest, WatchedAtNinetyPercentOrTwoMinutesLeft) {
  struct Case {
    int64_t duration, progress;
    bool watched;
  } cases[] = {
      {3600, 3600, true}, {3600, 3240, true}, {3600, 3239, false}, {1000, 880, true}, {1000, 879, false},
      {100, 1, true},     {100, 0, false},    {0, 5000, false},    {3600, -5, false},
  };
  for (const auto& c : cases) {
    // A fresh item per case, because a completion set by one case would survive into the next.
    MediaItem item = Playable(c.duration);
    ASSERT_OK(op_->UpdateWatchProgress(item.ID, c.progress));
    auto state = State(item.ID);
    ASSERT_TRUE(state);
    // Negative progress is stored as 0: the -5 case must read back 0. The call still counts as
    // watching, so LastWatchedAt is set even then.
    EXPECT_EQ(state->ProgressSeconds, std::max<int64_t>(c.progress, 0)) << c.duration << "/" << c.progress;
    EXPECT_TRUE(state->LastWatchedAt.has_value());
    EXPECT_EQ(state->CompletedAt.has_value(), c.watched) << c.duration << "/" << c.progress;
  }
}

// 3500 of 3600 s is past the 3240 mark and completes the item. Going back to 10 must move the
// progress but keep the very same completion time, not a new one.
TEST_F(WatchStateTest, CompletionSurvivesALaterSmallerProgress) {
  MediaItem item = Playable(3600);
  ASSERT_OK(op_->UpdateWatchProgress(item.ID, 3500));
  auto completed = State(item.ID)->CompletedAt;
  ASSERT_TRUE(completed);
  ASSERT_OK(op_->UpdateWatchProgress(item.ID, 10));
  EXPECT_EQ(State(item.ID)->CompletedAt, completed);
  EXPECT_EQ(State(item.ID)->ProgressSeconds, 10);
}

// The cases share one item and run in order. A missing id (nullopt) leaves the stored choice
// alone, an empty one clears it, and surrounding spaces are trimmed. The third case sends no
// subtitle and still finds the external one chosen by the second, which also shows that
// RemoveWatchState between cases keeps the track choices.
TEST_F(WatchStateTest, TrackIdsAreCheckedBeforeAnythingIsWritten) {
  MediaItem item = Playable(3600);
  struct Case {
    std::optional<std::string> subtitle, audio;
    std::string error;  // "" when accepted
    std::string stored_subtitle, stored_audio;
  } cases[] = {
      {"off", std::nullopt, "", "off", ""},
      {"  external:/f/film.zh.srt ", std::nullopt, "", "external:/f/film.zh.srt", ""},
      {std::nullopt, " embedded:1", "", "external:/f/film.zh.srt", "embedded:1"},
      {"", "", "", "", ""},
      {std::nullopt, "off", "audio not found: off", "", ""},
      {"embedded:9", std::nullopt, "subtitle not found: embedded:9", "", ""},
      {"embedded:2", "embedded:2", "audio not found: embedded:2", "", ""},
  };
  for (const auto& c : cases) {
    auto updated = op_->UpdateWatchState(item.ID, 60, c.subtitle, c.audio);
    auto state = State(item.ID);
    if (!c.error.empty()) {
      ASSERT_FALSE(updated);
      EXPECT_EQ(updated.error().message(), c.error);
      // Every call asks for progress 60, and the last accepted case was reset to 0, so a 60 here
      // would mean the progress was written before the ids were checked. The case with a valid
      // subtitle and a bad audio id must be refused as a whole.
      EXPECT_TRUE(!state || state->ProgressSeconds == 0) << "a refused call writes no progress either";
      continue;
    }
    ASSERT_TRUE(updated) << updated.error().message();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->SelectedSubtitleID, c.stored_subtitle);
    EXPECT_EQ(state->SelectedAudioID, c.stored_audio);
    // Each case starts from a clean progress so a refused one shows.
    ASSERT_OK(op_->RemoveWatchState(item.ID));
  }
}

// For subtitles "off" is a choice of its own and needs no matching track. For audio it is looked
// up like other ids and refused.
TEST_F(WatchStateTest, OffIsAcceptedForAnItemWithoutSubtitles) {
  MediaItem item = Insert(Item(domain::kMediaItemTypeVideo, "clip", "/c.mp4"));
  ASSERT_OK(op_->UpdateSelectedSubtitle(item.ID, "off"));
  EXPECT_EQ(State(item.ID)->SelectedSubtitleID, "off");
  EXPECT_FALSE(op_->UpdateSelectedAudio(item.ID, "off"));
}

// Covers an id of 0, an unused id, a trashed item and an item of another user. The same not-found
// error answers them all, so a caller cannot tell a foreign item from a missing one.
TEST_F(WatchStateTest, MissingTrashedAndForeignItemsAreNotFound) {
  MediaItem trashed = Playable(100);
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {trashed.ID}));
  auto other = NewOperator(NewUser());
  MediaItem mine = Playable(100);
  struct Case {
    std::shared_ptr<command::MediaOperator> op;
    uint64_t id;
  } cases[] = {{op_, 0}, {op_, 999999999}, {op_, trashed.ID}, {other, mine.ID}};
  for (const auto& c : cases) {
    for (auto status :
         {c.op->UpdateWatchProgress(c.id, 10), c.op->RemoveWatchState(c.id), c.op->SetFavorite(c.id, true)}) {
      ASSERT_FALSE(status) << c.id;
      EXPECT_TRUE(status.error().Is(store::kErrRecordNotFound)) << status.error().message();
    }
  }
  // The refused calls must not have left a state row behind for this user, either for the live
  // item or for the trashed one.
  EXPECT_FALSE(State(mine.ID));
  EXPECT_FALSE(State(trashed.ID));
}

// The TMDB ids form the tree: both episodes name season 3624 as parent and 1399 as top, which is
// the show's own id. Removing the state of one episode therefore resets its sibling too, while the
// film outside that tree keeps its 990.
TEST_F(WatchStateTest, RemovingAnEpisodesStateClearsTheShowAndKeepsFavourites) {
  MediaItem series = Item(domain::kMediaItemTypeSeries, "S");
  series.TmdbID = series.TopTmdbID = "1399";
  MediaItem season = Item(domain::kMediaItemTypeSeason, "S1");
  season.TmdbID = "3624";
  season.ParentTmdbID = season.TopTmdbID = "1399";
  MediaItem e1 = Item(domain::kMediaItemTypeEpisode, "E1", "/tv/e1.mkv");
  MediaItem e2 = Item(domain::kMediaItemTypeEpisode, "E2", "/tv/e2.mkv");
  for (auto* e : {&e1, &e2}) {
    e->ParentTmdbID = "3624";
    e->TopTmdbID = "1399";
    e->DurationSeconds = 1000;
  }
  MediaItem film = Playable(1000);
  auto rows = Insert(std::vector{series, season, e1, e2});
  // 990 of 1000 s is past 90%, so these rows hold a completion time as well as progress, and the
  // reset has something to clear in both.
  for (uint64_t id : {rows[2].ID, rows[3].ID, film.ID}) ASSERT_OK(op_->UpdateWatchProgress(id, 990));
  ASSERT_OK(op_->SetFavorite(rows[3].ID, true));

  ASSERT_OK(op_->RemoveWatchState(rows[2].ID));
  for (uint64_t id : {rows[2].ID, rows[3].ID}) {
    auto state = State(id);
    // The rows are reset, not deleted: both must still exist, with progress 0 and no times.
    ASSERT_TRUE(state);
    EXPECT_EQ(state->ProgressSeconds, 0);
    EXPECT_FALSE(state->LastWatchedAt || state->CompletedAt);
  }
  EXPECT_TRUE(State(rows[3].ID)->FavoriteAt.has_value());
  EXPECT_EQ(State(film.ID)->ProgressSeconds, 990) << "another item is untouched";
}

TEST_F(WatchStateTest, FavouritesSetReplaceAndClear) {
  MediaItem item = Playable(100);
  ASSERT_OK(op_->SetFavorite(item.ID, false));
  EXPECT_FALSE(State(item.ID)) << "clearing creates no state row";
  ASSERT_OK(op_->SetFavorite(item.ID, true));
  auto first = State(item.ID)->FavoriteAt;
  ASSERT_TRUE(first);
  ASSERT_OK(op_->SetFavorite(item.ID, true));
  // Setting a favourite again may renew its time but must not move it back. Equality is allowed
  // because the two calls can get the same time.
  EXPECT_GE(*State(item.ID)->FavoriteAt, *first);
  ASSERT_OK(op_->SetFavorite(item.ID, false));
  // Clearing empties the time but keeps the row, which the dereference here needs.
  EXPECT_FALSE(State(item.ID)->FavoriteAt);
}

}  // namespace watch_state_test_cc
}  // namespace
}  // namespace media::testing
