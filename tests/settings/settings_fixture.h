/*
 * Gives the settings tests one shared, migrated database pool and a direct look at the stored
 * language, past the store and its cache.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "db/migrations.h"
#include "db/pool.h"
#include "support/postgres.h"

namespace settings::testing {

// The migrated test database.
inline std::shared_ptr<db::Pool> MigratedPool() {
  // Opened and migrated once per process, on first use; a failed open is remembered as a null
  // pool.
  static std::shared_ptr<db::Pool> pool = [] {
    auto opened = db::Pool::Open(testsupport::TestDatabaseDSN());
    EXPECT_TRUE(opened);
    if (!opened) return std::shared_ptr<db::Pool>();
    EXPECT_TRUE(db::RunMigrations(**opened, db::EmbeddedMigrations(), {}));
    return *opened;
  }();
  return pool;
}

inline std::string StoredLanguage(const std::string& uid) {
  auto rows = MigratedPool()->Exec("SELECT tmdb_language FROM user_settings WHERE user_id = $1", {uid});
  if (!rows || rows->empty()) return "<none>";
  return (*rows)[0][0].as<std::string>();
}

}  // namespace settings::testing
