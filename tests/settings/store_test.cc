/*
 * Exercises the settings store on the real test database: trimming and defaults, the blank user,
 * cached reads, a failing database and racing writers. What the store answers is checked against
 * StoredLanguage, which queries the table directly and so shows where the cache and the row
 * differ. User ids differ between tests because the table outlives each of them.
 */
#include "settings/store/store.h"

#include <thread>

#include "settings/settings_fixture.h"

namespace settings::store {
namespace {
namespace store_test_cc {

using testing::MigratedPool;
using testing::StoredLanguage;

TEST(Store, NewUserGetsTheDefaultAndAnUpdateIsStoredTrimmed) {
  Store store(MigratedPool());
  auto fresh = store.GetUserSettings(" new-user ");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->UserID, "new-user");
  EXPECT_EQ(fresh->TMDBLanguage, "zh-CN");
  // Reading an unknown user answers with the default but inserts no row.
  EXPECT_EQ(StoredLanguage("new-user"), "<none>");

  auto updated = store.UpdateTMDBLanguage("new-user", " en-US ");
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->TMDBLanguage, "en-US");
  EXPECT_EQ(StoredLanguage("new-user"), "en-US");
  // A blank language is stored as the default, not refused and not kept blank.
  ASSERT_TRUE(store.UpdateTMDBLanguage("new-user", "   "));
  EXPECT_EQ(StoredLanguage("new-user"), "zh-CN");
  EXPECT_EQ(store.ResolveTMDBLanguage("new-user").first, "zh-CN");
}

TEST(Store, BlankUserTouchesNothing) {
  Store store(MigratedPool());
  auto read = store.GetUserSettings("  ");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->UserID, "");
  EXPECT_EQ(read->TMDBLanguage, "zh-CN");
  // With no user the store hands back the language asked for, yet writes no row.
  auto written = store.UpdateTMDBLanguage("", "ja-JP");
  ASSERT_TRUE(written);
  EXPECT_EQ(written->TMDBLanguage, "ja-JP");
  EXPECT_EQ(StoredLanguage(""), "<none>");
}

TEST(Store, RowsAreReadThroughTheCache) {
  auto pool = MigratedPool();
  // Inserted past the store, since an update through it would replace the empty language with the
  // default.
  ASSERT_TRUE(
      pool->Exec("INSERT INTO user_settings (user_id, tmdb_language, created_at, updated_at) "
                 "VALUES ($1, $2, now(), now())",
                 {"empty-lang", ""}));
  Store store(pool);
  auto row = store.GetUserSettings("empty-lang");
  ASSERT_TRUE(row);
  EXPECT_GT(row->ID, 0u);
  EXPECT_TRUE(row->CreatedAt);
  EXPECT_EQ(row->TMDBLanguage, "zh-CN");
  // A change made behind the store's back shows only when the entry expires.
  ASSERT_TRUE(pool->Exec("UPDATE user_settings SET tmdb_language = 'ko-KR' WHERE user_id = $1", {"empty-lang"}));
  EXPECT_EQ(store.GetUserSettings("empty-lang")->TMDBLanguage, "zh-CN");
  // A second Store still answers zh-CN although the row now says ko-KR, so the cached entry is not
  // bound to one Store object.
  EXPECT_EQ(Store(pool).ResolveTMDBLanguage("empty-lang").first, "zh-CN");
}

TEST(Store, ReadFailureStillGivesAUsableLanguage) {
  // The connection itself opens, but with this search_path the unqualified table name resolves to
  // nothing, so each query on user_settings fails. The user id must be one no other test has read,
  // or the cache could answer instead.
  auto broken = db::Pool::Open(testsupport::TestDatabaseDSN() + " options='-c search_path=nowhere'");
  ASSERT_TRUE(broken);
  Store store(*broken);
  auto [language, error] = store.ResolveTMDBLanguage("unread-user");
  EXPECT_EQ(language, "zh-CN");
  ASSERT_TRUE(error);
  EXPECT_NE(error->message().find("user_settings"), std::string::npos) << error->message();
  EXPECT_FALSE(store.UpdateTMDBLanguage("unread-user", "en-US"));
}

TEST(Store, ConcurrentUpdatesLeaveCacheAndTableAgreeing) {
  auto pool = MigratedPool();
  Store writer(pool);
  std::vector<std::thread> threads;
  for (const char* language : {"en-US", "ja-JP", "ko-KR", "zh-TW"}) {
    threads.emplace_back([&, language] {
      // Four threads make 25 updates each, 100 in all on one user. A failed assertion returns from
      // the lambda, ending that thread's loop alone.
      for (int i = 0; i < 25; ++i) ASSERT_TRUE(writer.UpdateTMDBLanguage("racer", language));
    });
  }
  for (auto& t : threads) t.join();
  // Which language wins is left open; what must hold once all writers are joined is that the store
  // and the row name the same one.
  EXPECT_EQ(writer.GetUserSettings("racer")->TMDBLanguage, StoredLanguage("racer"));
}

}  // namespace store_test_cc
}  // namespace
}  // namespace settings::store
