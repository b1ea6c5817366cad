#include "db/migrations.h"

#include <gtest/gtest.h>

#include <thread>

#include "db/test_pool.h"
#include "support/postgres.h"

namespace db {
namespace {
namespace migrations_test_cc {

using testing::OpenPool;

TEST(Migrations, EmbeddedFilesInNameOrder) {
  const auto& files = EmbeddedMigrations();
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(files.front().name, "0001_user_settings.sql");
  for (size_t i = 1; i < files.size(); ++i) EXPECT_LT(files[i - 1].name, files[i].name);
  EXPECT_NE(files.front().sql.find("CREATE TABLE IF NOT EXISTS user_settings"), std::string_view::npos);
}

TEST(Migrations, RunTwiceConcurrentlyAndAgainWithoutChange) {
  auto pool = OpenPool();
  ASSERT_TRUE(pool);
  std::vector<int> order;
  std::mutex mu;
  std::vector<Fixup> fixups{
      {"first",
       [&](Querier& q) -> util::Status {
         std::lock_guard lock(mu);
         order.push_back(1);
         auto r = q.Exec("UPDATE user_settings SET tmdb_language = 'zh-CN' WHERE tmdb_language = ''");
         return r ? util::Ok() : util::Status(util::Fail(r.error()));
       }},
      {"second",
       [&](Querier&) -> util::Status {
         std::lock_guard lock(mu);
         order.push_back(2);
         return util::Ok();
       }},
  };
  util::Status a, b;
  std::thread t1([&] { a = RunMigrations(*pool, EmbeddedMigrations(), fixups); });
  std::thread t2([&] { b = RunMigrations(*pool, EmbeddedMigrations(), fixups); });
  t1.join();
  t2.join();
  EXPECT_TRUE(a) << a.error().message();
  EXPECT_TRUE(b) << b.error().message();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2}));

  ASSERT_TRUE(
      pool->Exec("INSERT INTO user_settings (user_id, tmdb_language, created_at, updated_at) "
                 "VALUES ($1, $2, now(), now())",
                 {"u1", "en-US"}));
  ASSERT_TRUE(RunMigrations(*pool, EmbeddedMigrations(), {}));
  auto rows = pool->Exec("SELECT tmdb_language FROM user_settings WHERE user_id = $1", {"u1"});
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows)[0][0].as<std::string>(), "en-US");
  auto dup = pool->Exec("INSERT INTO user_settings (user_id) VALUES ($1)", {"u1"});
  EXPECT_FALSE(dup);
}

TEST(Migrations, FailureNamesTheStepAndReleasesTheLock) {
  auto pool = OpenPool();
  ASSERT_TRUE(pool);
  std::vector<MigrationFile> broken{{"0099_broken.sql", "CREATE TABLE t_ok (id int); SELECT * FROM nope;"}};
  auto failed = RunMigrations(*pool, broken, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message().rfind("migration 0099_broken.sql: ERROR: relation \"nope\"", 0), 0u)
      << failed.error().message();
  // The file ran as one transaction: nothing of it stays.
  auto table = pool->Exec("SELECT to_regclass('t_ok') IS NULL");
  EXPECT_TRUE((*table)[0][0].as<bool>());
  auto fixup_failed =
      RunMigrations(*pool, {}, {{"fix languages", [](Querier&) -> util::Status { return util::Fail("boom"); }}});
  ASSERT_FALSE(fixup_failed);
  EXPECT_EQ(fixup_failed.error().message(), "fix languages: boom");
  EXPECT_TRUE(RunMigrations(*pool, EmbeddedMigrations(), {}));
}

}  // namespace migrations_test_cc
}  // namespace
}  // namespace db
