/*
 * Writes a library with every field set to the real database and compares it field by field, once
 * as the insert leaves it and once as the store reads it back.
 */
#include "medialib/store/library_row.h"

#include <gtest/gtest.h>

#include <chrono>

#include "db/migrations.h"
#include "db/pool.h"
#include "medialib/store/store.h"
#include "support/postgres.h"
#include "support/whole_row.h"

namespace medialib::store {
namespace {
namespace library_row_test_cc {

using std::chrono::microseconds;

// PostgreSQL keeps timestamps to the microsecond, so a time built this way survives the round trip
// unchanged.
util::SysTime At(int64_t seconds, int64_t micros) {
  return util::SysTime(std::chrono::seconds(seconds)) + microseconds(micros);
}

TEST(LibraryRow, IsWrittenAndReadWhole) {
  auto pool = db::Pool::Open(testsupport::TestDatabaseDSN());
  ASSERT_TRUE(pool) << pool.error().message();
  ASSERT_TRUE(db::RunMigrations(**pool, db::EmbeddedMigrations(), {}));
  domain::MediaLibrary library;
  // The three times differ in seconds and in microseconds, so swapped columns or a lost fraction
  // would show.
  library.CreatedAt = At(1'600'000'000, 11);
  library.UpdatedAt = At(1'600'000'001, 22);
  library.UserID = "whole-row-user";
  library.Name = "Films";
  library.Path = "/Movies";
  library.Status = "Error";
  library.Disabled = true;
  library.LastChangeTime = At(1'600'000'002, 33);
  library.ScanSetting.ScanInterval = 120;
  library.ErrorMessage = "folder unreadable";
  // Inserting works on a copy, because it sets the ID; the original stays as the expected value.
  domain::MediaLibrary inserted = library;
  ASSERT_TRUE(InsertLibrary(**pool, inserted));
  ASSERT_NE(inserted.ID, 0u);
  library.ID = inserted.ID;
  testsupport::ExpectWholeRow(LibraryTable(), library, inserted);

  Store store(*pool);
  auto read = store.GetLibraryByIDAndUserID(library.ID, library.UserID);
  ASSERT_TRUE(read) << read.error().message();
  testsupport::ExpectWholeRow(LibraryTable(), library, *read);
}

}  // namespace library_row_test_cc
}  // namespace
}  // namespace medialib::store
