/*
 * Checks what CreateMediaBatch leaves in the database, in the caller's vector and on the event
 * bus. Tests build items, pass them to one or more operators, then compare the ids written back
 * with rows read through the store or plain SQL. They cover folder items for loose videos,
 * all-or-nothing storing, and reuse of rows that already exist. Two tests let several writers
 * store at the same moment to show that reuse also holds under a race. EventLog must be created
 * before the batch whose announcement it is to catch.
 */
#include <barrier>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "command_fixture.h"
#include "media/domain/media_item_type.h"
#include "media/event/subscriber.h"
#include "runtime/teventbus/event_bus.h"

namespace media::testing {
namespace {
namespace create_batch_test_cc {

using domain::MediaItem;

// Keeps the user's item change events, delivered synchronously.
class EventLog {
 public:
  // The callback captures `this`, so the object must stay where it is while subscribed. With
  // Async(false) the events are already in the list when the storing call returns, and tests need
  // no waiting.
  explicit EventLog(const std::string& user)
      : unsubscribe_(event::NewMediaItemEventSubscriber(user).SubscribeMediaItemChange(
            [this](event::MediaItemChangePayloadPtr p) {
              std::lock_guard lock(mu_);
              events_.push_back(p);
            },
            {runtime::teventbus::Async(false)})) {}
  // Unsubscribes before the members go away, so no later event reaches a destroyed mutex or list.
  ~EventLog() { unsubscribe_(); }

  std::vector<event::MediaItemChangePayloadPtr> events() {
    std::lock_guard lock(mu_);
    return events_;
  }

 private:
  std::mutex mu_;
  std::vector<event::MediaItemChangePayloadPtr> events_;
  // Declared last on purpose: its initializer subscribes, and by then the mutex and the list the
  // callback uses have to exist.
  std::function<void()> unsubscribe_;
};

class CreateBatchTest : public OperatorTest {
 protected:
  // The fixed title "v" differs from the folder names used below, so a folder's title can't have
  // come from one of its videos.
  MediaItem Video(const std::string& path) const { return Item(domain::kMediaItemTypeVideo, "v", path); }

  // A failed read marks the test as failed and yields an empty item, so callers can read a field
  // without checking first.
  MediaItem Get(uint64_t id) const {
    auto item = store().GetMediaByID(user_, id);
    EXPECT_TRUE(item) << id;
    return item ? *item : MediaItem{};
  }

  // Tells two outcomes apart: a failing query fails the test, while a folder that isn't there
  // comes back as nullopt for the test to judge.
  std::optional<MediaItem> Folder(const std::string& path) const {
    auto found = store().FindMediaItemByTypeAndPath(user_, domain::kMediaItemTypeDirectory, path,
                                                    media::store::RowsSeen::kShown);
    EXPECT_TRUE(found);
    return found ? *found : std::nullopt;
  }

  // The user's film, episode and video rows under the folder, by path, with
  // their number.
  std::map<std::string, int64_t> FileRows(const std::string& dir) const {
    // Plain SQL without a condition on deletion, so trashed rows count too. The slash before the
    // wildcard keeps "/f" from matching "/fx/a.mp4", while files in deeper folders do match. An
    // underscore or percent sign in `dir` would act as a wildcard.
    auto rows = pool_->Exec(
        "SELECT path, count(*) FROM media_items WHERE user_id = $1 AND item_type IN ('Movie', 'Episode', 'Video') "
        "AND path LIKE $2 GROUP BY path",
        {user_, dir + "/%"});
    EXPECT_TRUE(rows);
    std::map<std::string, int64_t> out;
    if (rows) {
      for (const auto& row : *rows) out[row[0].as<std::string>()] = row[1].as<int64_t>();
    }
    return out;
  }

  int64_t CountRows(std::string_view type, const std::string& tmdb_id) const {
    auto rows = pool_->Exec("SELECT count(*) FROM media_items WHERE user_id = $1 AND item_type = $2 AND tmdb_id = $3",
                            {user_, std::string(type), tmdb_id});
    EXPECT_TRUE(rows);
    // A failed query gives -1, which no expected count can equal.
    return rows ? (*rows)[0][0].as<int64_t>() : -1;
  }

  // Operators of their own store the batches `make` gives them, all at the
  // same moment; the batches come back with their ids.
  std::vector<std::vector<MediaItem>> StoreAtOnce(int writers, const std::function<std::vector<MediaItem>(int)>& make) {
    // Holds the writers back until each has its batch and operator ready, so that the storing
    // calls overlap as far as possible.
    std::barrier start(writers);
    // Sized before the threads start and never resized, and each thread touches only its own slot,
    // so no lock is needed.
    std::vector<std::vector<MediaItem>> batches(writers);
    std::vector<util::Status> results(writers);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
      // `w` is captured by value because the loop goes on changing it while the threads run.
      threads.emplace_back([&, w] {
        // `make` runs on the writer threads at the same time, so it may only build items and must
        // not change shared state.
        batches[w] = make(w);
        auto writer = NewOperator(user_);
        start.arrive_and_wait();
        results[w] = writer->CreateMediaBatch(batches[w]);
      });
    }
    for (auto& t : threads) t.join();
    // Checked after all threads are joined. The check does not stop the test, so callers look at
    // HasFailure() before they trust the ids.
    for (const auto& r : results) EXPECT_TRUE(r) << r.error().message();
    return batches;
  }
};

TEST_F(CreateBatchTest, PlainVideosOfOneFolderAreGatheredUnderAFolderItem) {
  EventLog log(user_);
  std::vector<MediaItem> items{Video("/clips/a.mp4"), Video("/clips/b.mp4"), Video("/clips/c.mp4")};
  ASSERT_OK(op_->CreateMediaBatch(items));

  auto folder = Folder("/clips");
  // The folder item takes its title from the last path element and has no size of its own.
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->Title, "clips");
  EXPECT_EQ(folder->ParentID, 0u);
  EXPECT_EQ(folder->FileSize, 0);
  for (const auto& item : items) {
    ASSERT_NE(item.ID, 0u);
    EXPECT_EQ(Get(item.ID).ParentID, folder->ID) << item.Path;
  }
  auto events = log.events();
  // One event covers the whole batch, not one per item.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->Type, "add");
  ASSERT_EQ(events[0]->Data.size(), 3u) << "the folder item is not announced";
  for (const auto& item : events[0]->Data) EXPECT_EQ(item.ItemType, "Video");
}

TEST_F(CreateBatchTest, ALoneVideoStaysAtTopLevelUntilASecondArrives) {
  std::vector<MediaItem> first{Video("/trip/a.mp4")};
  ASSERT_OK(op_->CreateMediaBatch(first));
  // One loose video is not enough for a folder item.
  EXPECT_FALSE(Folder("/trip"));
  EXPECT_EQ(Get(first[0].ID).ParentID, 0u);

  std::vector<MediaItem> second{Video("/trip/b.mp4")};
  ASSERT_OK(op_->CreateMediaBatch(second));
  auto folder = Folder("/trip");
  ASSERT_TRUE(folder);
  // The second batch also moves a row stored earlier. Only the database shows it: the vector
  // `first` keeps its old parent, hence the fresh read.
  EXPECT_EQ(Get(first[0].ID).ParentID, folder->ID);
  EXPECT_EQ(Get(second[0].ID).ParentID, folder->ID);
  EXPECT_EQ(second[0].ParentID, folder->ID) << "the caller's item follows";

  std::vector<MediaItem> third{Video("/trip/c.mp4")};
  ASSERT_OK(op_->CreateMediaBatch(third));
  EXPECT_EQ(Get(third[0].ID).ParentID, folder->ID) << "an existing folder item takes every new video";
}

// Two loose videos in "/" and two films in "/f" would each be enough if the home or films counted.
// The final count of 4 equals the items passed in, so no folder row was added at all.
TEST_F(CreateBatchTest, VideosInTheHomeAndFilmsNeverGetAFolderItem) {
  std::vector<MediaItem> items{Video("/a.mp4"), Video("/b.mp4"), Item(domain::kMediaItemTypeMovie, "m", "/f/m1.mkv"),
                               Item(domain::kMediaItemTypeMovie, "m", "/f/m2.mkv")};
  ASSERT_OK(op_->CreateMediaBatch(items));
  EXPECT_FALSE(Folder("/"));
  EXPECT_FALSE(Folder("/f"));
  ASSERT_OK_AND_ASSIGN(auto count, store().CountAllMediaItems(user_));
  EXPECT_EQ(count, 4);
}

TEST_F(CreateBatchTest, NestedFoldersFollowTheLooseVideosOfTheParent) {
  // The deeper folder is listed first, so its videos come before the loose ones of "/a" in the
  // batch.
  std::vector<MediaItem> items{Video("/a/b/1.mp4"), Video("/a/b/2.mp4"), Video("/a/1.mp4"), Video("/a/2.mp4")};
  ASSERT_OK(op_->CreateMediaBatch(items));
  auto ab = Folder("/a/b");
  auto a = Folder("/a");
  ASSERT_TRUE(ab && a);
  EXPECT_EQ(ab->Title, "b");
  EXPECT_EQ(Get(items[0].ID).ParentID, ab->ID);
  EXPECT_EQ(Get(items[1].ID).ParentID, ab->ID);
  EXPECT_EQ(Get(items[2].ID).ParentID, a->ID);
  EXPECT_EQ(Get(items[3].ID).ParentID, a->ID);
  EXPECT_EQ(ab->ParentID, 0u) << "attaching the second video of /a/b found no loose video in /a";

  std::vector<MediaItem> later{Video("/a/b/c/1.mp4"), Video("/a/b/c/2.mp4")};
  ASSERT_OK(op_->CreateMediaBatch(later));
  auto abc = Folder("/a/b/c");
  ASSERT_TRUE(abc);
  // By now "/a/b" has a folder item and its own videos sit under it, so no loose video is left
  // there. The new folder item therefore stays at top level instead of being nested.
  EXPECT_EQ(abc->ParentID, 0u);
}

TEST_F(CreateBatchTest, OneFailingInsertStoresNothingAndAnnouncesNothing) {
  // Inserted directly and before the log opens, so it neither passes through the operator nor
  // shows up as an event.
  MediaItem existing = Insert(Video("/x/existing.mp4"));
  EventLog log(user_);
  std::vector<MediaItem> items{Video("/x/a.mp4"), Video("/x/b.mp4"), Video("/x/c.mp4")};
  // The conflict sits on the last item, so anything stored for the two before it has to be undone
  // as well. The count of 1 below is the existing row alone.
  items[2].ID = existing.ID;  // a duplicate primary key
  ASSERT_FALSE(op_->CreateMediaBatch(items));
  ASSERT_OK_AND_ASSIGN(auto count, store().CountAllMediaItems(user_));
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(Folder("/x"));
  EXPECT_TRUE(log.events().empty());
  EXPECT_EQ(items[0].ID, 0u) << "the caller's items are left as they were";
}

TEST_F(CreateBatchTest, ItemsOfAnotherUserAreRefused) {
  std::vector<MediaItem> items{Video("/a.mp4")};
  // One foreign item is enough for refusal. The count is then taken in that other user's
  // catalogue, where the row would have landed.
  items[0].UserID = NewUser();
  auto created = op_->CreateMediaBatch(items);
  ASSERT_FALSE(created);
  EXPECT_NE(created.error().message().find("another user"), std::string::npos);
  ASSERT_OK_AND_ASSIGN(auto count, store().CountAllMediaItems(items[0].UserID));
  EXPECT_EQ(count, 0);
}

TEST_F(CreateBatchTest, SeriesAndSeasonStoredMeanwhileAreReused) {
  MediaItem series = Item(domain::kMediaItemTypeSeries, "S");
  series.TmdbID = "77";
  MediaItem season = Item(domain::kMediaItemTypeSeason, "S1");
  season.TmdbID = "77-1";
  season.TopTmdbID = "77";
  std::vector<MediaItem> earlier{series, season};
  // Ids are written into the vector's copies. The local `series` and `season` keep ID 0, so the
  // second batch offers them as new items and must find the rows by TMDB id.
  ASSERT_OK(op_->CreateMediaBatch(earlier));

  EventLog log(user_);
  MediaItem episode = Item(domain::kMediaItemTypeEpisode, "E1", "/tv/e1.mkv");
  episode.ParentTmdbID = "77-1";
  episode.TopTmdbID = "77";
  std::vector<MediaItem> items{series, season, episode};
  ASSERT_OK(op_->CreateMediaBatch(items));
  EXPECT_EQ(items[0].ID, earlier[0].ID);
  EXPECT_EQ(items[1].ID, earlier[1].ID);
  EXPECT_NE(items[2].ID, 0u);
  EXPECT_EQ(CountRows(domain::kMediaItemTypeSeries, "77"), 1);
  EXPECT_EQ(CountRows(domain::kMediaItemTypeSeason, "77-1"), 1);
  auto events = log.events();
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(events[0]->Data.size(), 1u) << "only inserted rows are announced";
  EXPECT_EQ(events[0]->Data[0].ItemType, "Episode");
}

TEST_F(CreateBatchTest, ConcurrentBatchesForOneNewSeriesLeaveOneSeriesAndOneSeason) {
  constexpr int kWriters = 4;
  for (int round = 0; round < 5; ++round) {
    // A new id each round, "90" to "94", so every round races to create rows that don't exist yet.
    const std::string series_id = "9" + std::to_string(round);
    auto batches = StoreAtOnce(kWriters, [&](int w) {
      MediaItem series = Item(domain::kMediaItemTypeSeries, "S");
      series.TmdbID = series_id;
      MediaItem season = Item(domain::kMediaItemTypeSeason, "S1");
      season.TmdbID = series_id + "-1";
      season.TopTmdbID = series_id;
      // The path carries the writer's number, so the episodes differ and the writers collide only
      // on the series and the season.
      MediaItem episode = Item(domain::kMediaItemTypeEpisode, "E", "/tv/" + series_id + "/e" + std::to_string(w));
      episode.ParentTmdbID = season.TmdbID;
      episode.TopTmdbID = series_id;
      return std::vector<MediaItem>{series, season, episode};
    });
    // After a failed write the ids below would mean nothing, so the test ends here.
    if (HasFailure()) return;
    EXPECT_EQ(CountRows(domain::kMediaItemTypeSeries, series_id), 1);
    EXPECT_EQ(CountRows(domain::kMediaItemTypeSeason, series_id + "-1"), 1);
    for (const auto& batch : batches) {
      EXPECT_EQ(batch[0].ID, batches[0][0].ID) << "every writer holds the one series row";
      EXPECT_EQ(batch[1].ID, batches[0][1].ID);
    }
  }
}

TEST_F(CreateBatchTest, AFileWithARowLiveOrTrashedIsNotStoredAgain) {
  MediaItem live = Insert(Item(domain::kMediaItemTypeMovie, "m", "/f/live.mkv"));
  MediaItem trashed = Insert(Video("/f/trashed.mp4"));
  // A soft delete keeps the row, and its path still counts as taken.
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {trashed.ID}));
  EventLog log(user_);
  // Covers a live row under another title, a trashed row, and one new path given twice. Each item
  // must come back with the id of the single row for its path, so four items add just one row.
  std::vector<MediaItem> items{Item(domain::kMediaItemTypeMovie, "again", "/f/live.mkv"), Video("/f/trashed.mp4"),
                               Video("/f/new.mp4"), Video("/f/new.mp4")};
  ASSERT_OK(op_->CreateMediaBatch(items));
  EXPECT_EQ(items[0].ID, live.ID);
  EXPECT_EQ(items[1].ID, trashed.ID);
  EXPECT_NE(items[2].ID, 0u);
  EXPECT_EQ(items[3].ID, items[2].ID) << "a path twice in one batch is one row";
  EXPECT_EQ(FileRows("/f"),
            (std::map<std::string, int64_t>{{"/f/live.mkv", 1}, {"/f/new.mp4", 1}, {"/f/trashed.mp4", 1}}));
  auto events = log.events();
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(events[0]->Data.size(), 1u) << "only the inserted row is announced";
  EXPECT_EQ(events[0]->Data[0].Path, "/f/new.mp4");
}

TEST_F(CreateBatchTest, ConcurrentBatchesOfTheSameFilesStoreEachFileOnce) {
  constexpr int kWriters = 4;
  for (int round = 0; round < 5; ++round) {
    const std::string dir = "/race" + std::to_string(round);
    // Ignores the writer's number: all batches hold the same three files, and whichever writer
    // comes later has to adopt the rows already there.
    auto batches = StoreAtOnce(kWriters, [&](int) {
      return std::vector<MediaItem>{Video(dir + "/a.mp4"), Video(dir + "/b.mp4"),
                                    Item(domain::kMediaItemTypeMovie, "m", dir + "/m.mkv")};
    });
    if (HasFailure()) return;
    EXPECT_EQ(FileRows(dir),
              (std::map<std::string, int64_t>{{dir + "/a.mp4", 1}, {dir + "/b.mp4", 1}, {dir + "/m.mkv", 1}}));
    for (const auto& batch : batches) {
      for (size_t i = 0; i < batch.size(); ++i) EXPECT_EQ(batch[i].ID, batches[0][i].ID) << batch[i].Path;
    }
    // The racing writers must also agree on one parent for the two videos of the folder.
    auto folder = Folder(dir);
    ASSERT_TRUE(folder) << dir;
    EXPECT_EQ(Get(batches[0][0].ID).ParentID, folder->ID);
    EXPECT_EQ(Get(batches[0][1].ID).ParentID, folder->ID);
  }
}

}  // namespace create_batch_test_cc
}  // namespace
}  // namespace media::testing
