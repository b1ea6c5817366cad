/*
 * Gives tests of catalogue changes short ways to create rows, look at their state and read the
 * events that a change sent out. SetUp subscribes to the user's item changes and TearDown ends the
 * subscription; in between, the handler appends to a list guarded by a mutex. TV and film rows are
 * inserted straight through the store, while plain videos take the operator's path.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "media/event/subscriber.h"
#include "runtime/teventbus/event_bus.h"

namespace media::testing {

// An operator test with builders of TV, film and video rows and a record of
// the user's item change events (received on the publishing thread).
class CatalogueWritesTest : public OperatorTest {
 protected:
  struct Event {
    std::string type;
    std::vector<uint64_t> ids;
  };

  void SetUp() override {
    OperatorTest::SetUp();
    // The subscription is per user, so it has to follow the base SetUp, which chooses user_.
    unsubscribe_ = event::NewMediaItemEventSubscriber(user_).SubscribeMediaItemChange(
        [this](event::MediaItemChangePayloadPtr p) {
          std::lock_guard lock(mu_);
          // Delivery isn't asynchronous, so an event is on the list by the time its publish call
          // returns. The lock covers operators that publish from other threads.
          events_.push_back({p->Type, IDs(p->Data)});
        },
        {runtime::teventbus::Async(false)});
  }
  void TearDown() override {
    // The handler holds this, so it is detached before the rest of the fixture is taken down.
    unsubscribe_();
    OperatorTest::TearDown();
  }

  // Returns a copy made under the lock, which later events don't change.
  std::vector<Event> Events() {
    std::lock_guard lock(mu_);
    return events_;
  }

  domain::MediaItem Series(const std::string& id) {
    auto item = Item(domain::kMediaItemTypeSeries, "Series " + id);
    item.TmdbID = id;
    return Insert(item);
  }
  domain::MediaItem Season(const std::string& series, const std::string& id, int number) {
    auto item = Item(domain::kMediaItemTypeSeason, "Season " + id);
    item.TmdbID = id;
    item.ParentTmdbID = series;
    item.TopTmdbID = series;
    item.SeasonNumber = number;
    return Insert(item);
  }
  domain::MediaItem Episode(const std::string& series, const std::string& season, int season_number, int number,
                            const std::string& path) {
    auto item = Item(domain::kMediaItemTypeEpisode, "Episode " + std::to_string(number), path);
    // The id is derived from the season: season "70" and number 1 give "70-e1". The same pair used
    // twice gives the same id.
    item.TmdbID = season + "-e" + std::to_string(number);
    item.ParentTmdbID = season;
    item.TopTmdbID = series;
    item.SeasonNumber = season_number;
    item.EpisodeNumber = number;
    return Insert(item);
  }
  domain::MediaItem Movie(const std::string& id, const std::string& path) {
    auto item = Item(domain::kMediaItemTypeMovie, "Movie " + id, path);
    item.TmdbID = id;
    return Insert(item);
  }
  // Plain videos go through the operator, so that folder items form.
  std::vector<domain::MediaItem> Videos(const std::vector<std::string>& paths) {
    std::vector<domain::MediaItem> items;
    for (const auto& path : paths) items.push_back(Item(domain::kMediaItemTypeVideo, path, path));
    // The batch call fills in the ids of the items passed, which is why the same list is returned.
    auto status = op_->CreateMediaBatch(items);
    EXPECT_TRUE(status) << (status ? "" : status.error().message());
    return items;
  }

  void Trash(const std::vector<uint64_t>& ids) { ASSERT_TRUE(store().SoftDeleteMediaByIDs(user_, ids)); }

  // The row, trashed or not; nullopt when it is gone.
  std::optional<domain::MediaItem> Row(uint64_t id) {
    // The last argument includes trashed rows. Without it, Trashed could not tell a trashed row
    // from a deleted one.
    auto rows = store().ListMediaByIDs(user_, {id}, true);
    EXPECT_TRUE(rows);
    if (!rows || rows->empty()) return std::nullopt;
    return rows->front();
  }
  // A row is in one state of three: Gone has no row, Live has one without DeletedAt, and Trashed
  // has one with it. A failed lookup also reads as gone, but the test has then already failed in
  // Row.
  bool Gone(uint64_t id) { return !Row(id).has_value(); }
  bool Live(uint64_t id) {
    auto row = Row(id);
    return row && !row->DeletedAt;
  }
  bool Trashed(uint64_t id) {
    auto row = Row(id);
    return row && row->DeletedAt;
  }
  std::optional<domain::MediaItem> Folder(const std::string& path) {
    auto found =
        store().FindMediaItemByTypeAndPath(user_, domain::kMediaItemTypeDirectory, path, media::store::RowsSeen::kAll);
    EXPECT_TRUE(found);
    // There are two layers here: the result says whether the query worked, the optional inside it
    // whether a folder was found.
    return found ? *found : std::nullopt;
  }
  void Favorite(uint64_t id) { ASSERT_TRUE(store().SetFavorite(user_, id, std::chrono::system_clock::now())); }
  bool HasState(uint64_t id) {
    auto state = store().FindMediaState(user_, id);
    EXPECT_TRUE(state);
    return state && state->has_value();
  }

 private:
  std::mutex mu_;
  std::vector<Event> events_;
  std::function<void()> unsubscribe_;
};

}  // namespace media::testing
