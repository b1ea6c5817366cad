#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "db/migrations.h"
#include "db/pool.h"
#include "media/domain/media_item.h"
#include "media/store/migration_fixups.h"
#include "media/store/store.h"
#include "support/postgres.h"

namespace media::testing {

// A time point the given seconds after the epoch.
inline util::SysTime At(int64_t seconds) { return util::SysTime(std::chrono::seconds(seconds)); }

// The titles of the items, in order.
inline std::vector<std::string> Titles(const std::vector<domain::MediaItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.Title);
  return out;
}

// The pool on this binary's migrated database, opened once.
inline std::shared_ptr<db::Pool> SharedPool() {
  static std::shared_ptr<db::Pool> pool = [] {
    auto opened = db::Pool::Open(testsupport::TestDatabaseDSN());
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    if (!opened) return std::shared_ptr<db::Pool>();
    auto migrated = db::RunMigrations(**opened, db::EmbeddedMigrations(), store::MigrationFixups());
    EXPECT_TRUE(migrated) << (migrated ? "" : migrated.error().message());
    return *opened;
  }();
  return pool;
}

// Every test works on users of its own, so tests never see each other's rows.
class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_ = SharedPool();
    ASSERT_TRUE(pool_);
    user_ = NewUser();
  }

  static std::string NewUser() {
    static std::atomic<int> next{0};
    return "user-" + std::to_string(::getpid()) + "-" + std::to_string(next++);
  }

  domain::MediaItem Item(std::string_view type, std::string title, std::string path = "") const {
    domain::MediaItem item;
    item.UserID = user_;
    item.ItemType = type;
    item.Title = std::move(title);
    item.Path = std::move(path);
    return item;
  }

  // Inserts the items and returns them with their ids.
  std::vector<domain::MediaItem> Insert(std::vector<domain::MediaItem> items) {
    auto status = store().CreateMediaBatch(items);
    EXPECT_TRUE(status) << (status ? "" : status.error().message());
    return items;
  }
  domain::MediaItem Insert(domain::MediaItem item) { return Insert(std::vector{std::move(item)}).front(); }

  static std::vector<uint64_t> IDs(const std::vector<domain::MediaItem>& items) {
    std::vector<uint64_t> ids;
    for (const auto& item : items) ids.push_back(item.ID);
    return ids;
  }

  store::Store store() const { return store::NewStore(pool_); }

  std::shared_ptr<db::Pool> pool_;
  std::string user_;
};

#define ASSERT_OK_AND_ASSIGN_IMPL(var, expr, tmp) \
  auto tmp = (expr);                              \
  ASSERT_TRUE(tmp) << tmp.error().message();      \
  var = std::move(*tmp)
#define ZEQ_CONCAT_INNER(a, b) a##b
#define ZEQ_CONCAT(a, b) ZEQ_CONCAT_INNER(a, b)
// `auto x` or an lvalue, assigned from a Result that must hold a value.
#define ASSERT_OK_AND_ASSIGN(var, expr) ASSERT_OK_AND_ASSIGN_IMPL(var, expr, ZEQ_CONCAT(result_, __LINE__))
#define ASSERT_OK(expr)                                      \
  do {                                                       \
    auto zeq_status = (expr);                                \
    ASSERT_TRUE(zeq_status) << zeq_status.error().message(); \
  } while (0)

}  // namespace media::testing
