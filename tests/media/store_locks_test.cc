#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "catalogue_fixture.h"
#include "media/domain/media_item_type.h"
#include "media/store/write_locks.h"

namespace media::store {
namespace {
namespace store_locks_test_cc {

using testing::CatalogueTest;

class StoreLocksTest : public CatalogueTest {
 protected:
  // The advisory locks held now, as "hashtext(user):hashtext(key)" pairs.
  bool Held(const std::string& user, const std::string& key) {
    auto r = pool_->Exec(
        "SELECT COUNT(*) FROM pg_locks WHERE database = (SELECT oid FROM pg_database WHERE datname = "
        "current_database()) AND locktype = 'advisory' AND objsubid = 2 AND granted "
        "AND classid::int4 = hashtext($1) AND objid::int4 = hashtext($2)",
        {user, key});
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r && (*r)[0][0].as<int>() > 0;
  }
};

TEST_F(StoreLocksTest, KeysOfTheLocks) {
  struct Case {
    std::function<util::Status(Store&)> take;
    std::string key;
  } cases[] = {
      {[&](Store& s) { return s.AcquireMediaItemKeyLock(user_, domain::kMediaItemTypeSeries, "1399"); }, "Series:1399"},
      {[&](Store& s) { return s.AcquireDirectoryPathLock(user_, "/Movies/"); }, "directory:/Movies"},
      {[&](Store& s) { return s.AcquireDirectoryPathLock(user_, "/Movies"); }, "directory:/Movies"},
      {[&](Store& s) { return s.AcquireDirectoryPathLock(user_, ""); }, "directory:/"},
      {[&](Store& s) { return s.AcquireDirectoryPathLock(user_, "/"); }, "directory:/"},
  };
  for (const auto& c : cases) {
    ASSERT_OK(store().WithTx([&](Store& tx) -> util::Status {
      if (auto s = c.take(tx); !s) return s;
      EXPECT_TRUE(Held(user_, c.key)) << c.key;
      return util::Ok();
    }));
    EXPECT_FALSE(Held(user_, c.key)) << "released with the transaction: " << c.key;
  }
}

TEST_F(StoreLocksTest, RefusedWithoutIdOrTransaction) {
  auto empty = store().WithTx([&](Store& tx) { return tx.AcquireMediaItemKeyLock(user_, "Season", ""); });
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "tmdb id is empty");
  auto outside = store().AcquireDirectoryPathLock(user_, "/a");
  EXPECT_FALSE(outside) << "a lock outside a transaction would be released at once";
}

TEST_F(StoreLocksTest, SameKeyWaitsOnlyForTheSameUser) {
  std::promise<void> locked, release;
  std::shared_future<void> released = release.get_future().share();
  auto holder = std::async(std::launch::async, [&] {
    return store().WithTx([&](Store& tx) -> util::Status {
      if (auto s = tx.AcquireMediaItemKeyLock(user_, "Series", "42"); !s) return s;
      locked.set_value();
      released.wait();
      return util::Ok();
    });
  });
  locked.get_future().wait();

  // Another user with the same series id does not wait.
  ASSERT_OK(store().WithTx([&](Store& tx) { return tx.AcquireMediaItemKeyLock(NewUser(), "Series", "42"); }));

  std::atomic<bool> second_done{false};
  auto waiter = std::async(std::launch::async, [&] {
    auto s = store().WithTx([&](Store& tx) { return tx.AcquireMediaItemKeyLock(user_, "Series", "42"); });
    second_done = true;
    return s;
  });
  // The waiter shows up in pg_locks as an ungranted request for the key.
  for (int i = 0; i < 500; ++i) {
    auto r = pool_->Exec(
        "SELECT COUNT(*) FROM pg_locks WHERE database = (SELECT oid FROM pg_database WHERE datname = "
        "current_database()) AND locktype = 'advisory' AND NOT granted AND objid::int4 = hashtext($1)",
        {"Series:42"});
    if (r && (*r)[0][0].as<int>() > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(second_done);
  release.set_value();
  ASSERT_OK(holder.get());
  ASSERT_OK(waiter.get());
}

// Whatever order a writer gathers its locks in, it takes them series,
// season, file, folder, row: while it waits on a key another transaction
// holds, it holds the keys of the lower ranks and none of the higher ones.
// (A restore that took a season before its series deadlocked with a manual
// match holding the series; a match by hand holding its video's row waited
// on the folder whose items a trash of a sibling was changing, that video's
// row among them.)
TEST_F(StoreLocksTest, WriteLocksAreTakenInTheOneOrder) {
  domain::MediaItem episode = Item(domain::kMediaItemTypeEpisode, "e", "/TV/e.mkv");
  episode.TopTmdbID = "100";
  episode.ParentTmdbID = "s1";
  const uint64_t row = Insert(Item(domain::kMediaItemTypeVideo, "v", "/TV/s1/v.mkv")).ID;
  struct Case {
    std::function<util::Status(Store&)> other;  // takes the key waited on
    std::string waited;
    std::function<void(WriteLocks&)> gather;
    std::string held;      // taken before the key waited on
    std::string not_held;  // taken after it
    uint64_t row_not_held = 0;
  } cases[] = {
      {[&](Store& s) { return s.AcquireMediaItemKeyLock(user_, "Series", "100"); }, "Series:100",
       [&](WriteLocks& l) { l.FilePath("/TV/e.mkv").TVKeysOf(episode); }, "", "Season:s1"},
      {[&](Store& s) { return s.AcquireMediaItemKeyLock(user_, "Season", "s1"); }, "Season:s1",
       [&](WriteLocks& l) { l.FolderAndAbove("/TV").TVKeysOf(episode); }, "Series:100", "directory:/TV"},
      {[&](Store& s) { return s.AcquireMediaFilePathLock(user_, "/TV/e.mkv"); }, "file:/TV/e.mkv",
       [&](WriteLocks& l) { l.FolderAndAbove("/TV").FilePath("/TV/e.mkv").Season("s1"); }, "Season:s1",
       "directory:/TV"},
      // The folders of a file are its own and those above it, every one
      // taken before any row.
      {[&](Store& s) { return s.AcquireDirectoryPathLock(user_, "/TV/s1"); }, "directory:/TV/s1",
       [&](WriteLocks& l) { l.Row(row).FoldersAbove("/TV/s1/v.mkv").FilePath("/TV/s1/v.mkv"); }, "directory:/TV", "",
       row},
  };
  for (const auto& c : cases) {
    std::promise<void> locked, release;
    std::shared_future<void> released = release.get_future().share();
    auto holder = std::async(std::launch::async, [&] {
      return store().WithTx([&](Store& tx) -> util::Status {
        if (auto s = c.other(tx); !s) return s;
        locked.set_value();
        released.wait();
        return util::Ok();
      });
    });
    locked.get_future().wait();
    auto waiter = std::async(std::launch::async, [&] {
      return store().WithTx([&](Store& tx) -> util::Status {
        WriteLocks locks;
        c.gather(locks);
        auto taken = locks.Take(tx, user_);
        return taken ? util::Ok() : util::Fail(taken.error());
      });
    });
    bool waiting = false;
    for (int i = 0; i < 500 && !waiting; ++i) {
      auto r = pool_->Exec(
          "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted AND objid::int4 = hashtext($1)",
          {c.waited});
      waiting = r && (*r)[0][0].as<int>() > 0;
      if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(waiting) << c.waited;
    if (!c.held.empty()) {
      EXPECT_TRUE(Held(user_, c.held)) << c.waited << " waited on after " << c.held;
    }
    if (!c.not_held.empty()) {
      EXPECT_FALSE(Held(user_, c.not_held)) << c.not_held << " taken before " << c.waited;
    }
    if (c.row_not_held) {
      auto free =
          pool_->Exec("SELECT id FROM media_items WHERE id = $1 FOR UPDATE NOWAIT", {std::to_string(c.row_not_held)});
      EXPECT_TRUE(free) << "row locked before " << c.waited << ": " << (free ? "" : free.error().message());
    }
    release.set_value();
    ASSERT_OK(holder.get());
    ASSERT_OK(waiter.get());
  }
}

// The rows a writer locks come back as they are, trashed ones too; a row
// that is gone is missing.
TEST_F(StoreLocksTest, WriteLocksGiveTheLockedRows) {
  auto rows =
      Insert({Item(domain::kMediaItemTypeVideo, "a", "/a.mkv"), Item(domain::kMediaItemTypeVideo, "b", "/b.mkv")});
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {rows[1].ID}));
  ASSERT_OK(store().WithTx([&](Store& tx) -> util::Status {
    auto locked = WriteLocks().Row(rows[0].ID).Row(rows[1].ID).Row(rows[1].ID + 1000).Take(tx, user_);
    if (!locked) return util::Fail(locked.error());
    EXPECT_EQ(locked->size(), 2u);
    EXPECT_FALSE(locked->at(rows[0].ID).DeletedAt);
    EXPECT_TRUE(locked->at(rows[1].ID).DeletedAt);
    return util::Ok();
  }));
  Store outside = store();
  EXPECT_FALSE(WriteLocks().Row(rows[0].ID).Take(outside, user_))
      << "a row lock outside a transaction would be released at once";
}

}  // namespace store_locks_test_cc
}  // namespace
}  // namespace media::store
