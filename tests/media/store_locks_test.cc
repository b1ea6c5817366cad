#include <gtest/gtest.h>

#include <future>

#include "catalogue_fixture.h"
#include "media/domain/media_item_type.h"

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

}  // namespace store_locks_test_cc
}  // namespace
}  // namespace media::store
