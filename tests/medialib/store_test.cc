/*
 * Runs Store against a PostgreSQL database and checks what is written, whose rows a call may
 * touch, and that a failed merge changes nothing. The fixture and the tests that send raw SQL
 * share one pool, migrated on first use. The fixture removes no rows afterwards, so tests keep
 * apart by using user ids of their own, and a new test needs ids no other test uses. The migration
 * test instead works in a separate schema.
 */
#include "medialib/store/store.h"

#include <gtest/gtest.h>

#include <chrono>

#include "db/migrations.h"
#include "medialib/domain/errors.h"
#include "support/postgres.h"

namespace medialib::store {
namespace {
namespace store_test_cc {

using domain::MediaLibrary;

// The static initializer runs once, so later calls get the same pool without migrating again. A
// failed open is recorded as a test failure and leaves a null pool for later callers too.
std::shared_ptr<db::Pool> MigratedPool() {
  static std::shared_ptr<db::Pool> pool = [] {
    auto opened = db::Pool::Open(testsupport::TestDatabaseDSN());
    EXPECT_TRUE(opened);
    if (!opened) return std::shared_ptr<db::Pool>();
    EXPECT_TRUE(db::RunMigrations(**opened, db::EmbeddedMigrations(), {}));
    return *opened;
  }();
  return pool;
}

class StoreTest : public ::testing::Test {
 protected:
  // A library of `user` created through the store.
  MediaLibrary Create(const std::string& user, const std::string& name, const std::string& path,
                      const std::string& status = "") {
    MediaLibrary library;
    library.UserID = user;
    library.Name = name;
    library.Path = path;
    library.Status = status;
    library.ScanSetting.ScanInterval = 300;
    // CreateLibrary writes the new id into its argument, so the returned record can be used for
    // lookups. ASSERT_TRUE cannot be used here because it returns without a value.
    EXPECT_TRUE(store_.CreateLibrary(library));
    return library;
  }
  std::vector<std::string> Names(const std::string& user) {
    std::vector<std::string> names;
    auto libraries = store_.GetLibrariesByUserID(user);
    EXPECT_TRUE(libraries);
    // After a failed read this yields an empty list, so the helper does not touch a missing value.
    // The names keep the order the store returned, which callers compare.
    for (const MediaLibrary& library : libraries.value_or(std::vector<MediaLibrary>{})) names.push_back(library.Name);
    return names;
  }

  Store store_{MigratedPool()};
};

TEST_F(StoreTest, CreateFillsIdTimesAndDefaultsAndReadsBack) {
  // The five seconds of slack keep a small difference between clocks from failing the CreatedAt
  // check.
  auto before = std::chrono::system_clock::now() - std::chrono::seconds(5);
  MediaLibrary library;
  library.UserID = "create-u1";
  library.Name = "Films";
  library.Path = "/Movies";
  library.ScanSetting.ScanInterval = 300;
  library.LastChangeTime = std::chrono::system_clock::now();
  ASSERT_TRUE(store_.CreateLibrary(library));
  EXPECT_GT(library.ID, 0u);
  EXPECT_GT(library.CreatedAt, before);
  EXPECT_EQ(library.Status, "Idle");

  auto read = store_.GetLibraryByIDAndUserID(library.ID, "create-u1");
  ASSERT_TRUE(read);
  // Compares the record as the create call left it with the stored row, so a default filled in on
  // only one side fails here.
  EXPECT_EQ(*read, library);
  EXPECT_EQ(read->ScanSetting.ScanInterval, 300);
  EXPECT_EQ(read->VideoCount, 0u);
  EXPECT_EQ(read->ErrorMessage, "");
}

TEST_F(StoreTest, ReadsAreScopedByUser) {
  MediaLibrary a = Create("scope-u1", "A", "/A");
  MediaLibrary b = Create("scope-u1", "B", "/B");
  MediaLibrary other = Create("scope-u2", "X", "/X");

  // A row of another user gives the same error as an id that does not exist, so a caller cannot
  // learn from it that the id is taken.
  auto foreign = store_.GetLibraryByIDAndUserID(other.ID, "scope-u1");
  ASSERT_FALSE(foreign);
  EXPECT_TRUE(foreign.error().Is(domain::kErrLibraryNotFound));
  EXPECT_EQ(foreign.error().message(), "library not found");
  auto missing = store_.GetLibraryByIDAndUserID(999999999, "scope-u1");
  ASSERT_FALSE(missing);
  // Compares addresses: the error has to refer to the shared kErrLibraryNotFound object, not
  // merely carry the same text.
  EXPECT_EQ(missing.error().id(), &domain::kErrLibraryNotFound);

  EXPECT_EQ(Names("scope-u1"), (std::vector<std::string>{"A", "B"}));
  // The ids are asked for as b, other, a and an unknown one. The result is a, then b: foreign and
  // unknown ids are dropped without an error, and the order of the request is not kept.
  auto picked = store_.GetLibrariesByIDsAndUserID("scope-u1", {b.ID, other.ID, a.ID, 999999999});
  ASSERT_TRUE(picked);
  ASSERT_EQ(picked->size(), 2u);
  EXPECT_EQ((*picked)[0].ID, a.ID);
  EXPECT_EQ((*picked)[1].ID, b.ID);
  EXPECT_TRUE(store_.GetLibrariesByIDsAndUserID("scope-u1", {}).value().empty());
  EXPECT_TRUE(store_.GetLibrariesByUserID("scope-nobody").value().empty());
}

TEST_F(StoreTest, ResetRunningTouchesOnlyRunningRowsOfTheUser) {
  MediaLibrary running = Create("reset-u1", "R", "/R", "Running");
  MediaLibrary error = Create("reset-u1", "E", "/E", "Error");
  MediaLibrary stopped = Create("reset-u1", "S", "/S", "Stopped");
  MediaLibrary other = Create("reset-u2", "O", "/O", "Running");
  ASSERT_TRUE(store_.ResetRunningStatusToIdleByUserID("reset-u1"));
  // Reads are scoped by user, so each row is fetched under its own UserID; otherwise the row of
  // reset-u2 would not be found.
  auto status = [&](const MediaLibrary& l) { return store_.GetLibraryByIDAndUserID(l.ID, l.UserID).value().Status; };
  EXPECT_EQ(status(running), "Idle");
  EXPECT_EQ(status(error), "Error");
  EXPECT_EQ(status(stopped), "Stopped");
  EXPECT_EQ(status(other), "Running");
}

TEST_F(StoreTest, UpdatesWriteOnlyGivenFieldsAndOnlyTheUsersRow) {
  MediaLibrary library = Create("update-u1", "Films", "/Movies");
  // A default-constructed record with one field set is a partial update. The empty name and path
  // and the zero interval count as not given, so the stored values survive, as the checks below
  // show.
  MediaLibrary status_only;
  status_only.Status = "Running";
  ASSERT_TRUE(store_.UpdateLibrary("update-u1", library.ID, status_only));
  MediaLibrary read = store_.GetLibraryByIDAndUserID(library.ID, "update-u1").value();
  EXPECT_EQ(read.Status, "Running");
  EXPECT_EQ(read.Name, "Films");
  EXPECT_EQ(read.Path, "/Movies");
  EXPECT_EQ(read.ScanSetting.ScanInterval, 300);
  EXPECT_FALSE(read.Disabled);
  EXPECT_GE(read.UpdatedAt, library.UpdatedAt);

  MediaLibrary rename;
  rename.Name = "Cinema";
  ASSERT_TRUE(store_.UpdateLibrary("update-u1", library.ID, rename));
  ASSERT_TRUE(store_.UpdateLibrary("update-u1", library.ID, MediaLibrary{}));  // an empty name clears nothing
  EXPECT_EQ(store_.GetLibraryByIDAndUserID(library.ID, "update-u1").value().Name, "Cinema");

  // In a partial record, false could mean either "enable" or "not given". This separate call takes
  // the value explicitly and so can write both states.
  ASSERT_TRUE(store_.UpdateLibraryDisabled("update-u1", library.ID, true));
  EXPECT_TRUE(store_.GetLibraryByIDAndUserID(library.ID, "update-u1").value().Disabled);
  ASSERT_TRUE(store_.UpdateLibraryDisabled("update-u1", library.ID, false));
  EXPECT_FALSE(store_.GetLibraryByIDAndUserID(library.ID, "update-u1").value().Disabled);

  // PostgreSQL timestamps hold microseconds, so six decimals come back unchanged; a finer value
  // would not compare equal.
  auto at = util::ParseRFC3339("2026-01-02T03:04:05.123456Z").value();
  ASSERT_TRUE(store_.UpdateLastChangeTime("update-u1", library.ID, at));
  EXPECT_EQ(store_.GetLibraryByIDAndUserID(library.ID, "update-u1").value().LastChangeTime, at);

  // Another user naming this id changes and deletes nothing.
  rename.Name = "Hijacked";
  // These calls report success although no row matches both the user and the id. Success therefore
  // does not prove a change, and the row is read back to check.
  ASSERT_TRUE(store_.UpdateLibrary("update-u2", library.ID, rename));
  ASSERT_TRUE(store_.UpdateLibraryDisabled("update-u2", library.ID, true));
  ASSERT_TRUE(store_.DeleteLibrary("update-u2", library.ID));
  read = store_.GetLibraryByIDAndUserID(library.ID, "update-u1").value();
  EXPECT_EQ(read.Name, "Cinema");
  EXPECT_FALSE(read.Disabled);

  ASSERT_TRUE(store_.UpdateLibrary("update-u1", 999999999, rename));  // unknown id: no error
  ASSERT_TRUE(store_.DeleteLibrary("update-u1", library.ID));
  EXPECT_FALSE(store_.GetLibraryByIDAndUserID(library.ID, "update-u1"));
}

TEST_F(StoreTest, CreateWithMergeDeletesOnlyTheUsersMergedRows) {
  MediaLibrary inner = Create("merge-u1", "Inner", "/Movies/Action");
  MediaLibrary kept = Create("merge-u1", "Kept", "/Shows");
  MediaLibrary foreign = Create("merge-u2", "Foreign", "/Movies/Drama");
  MediaLibrary outer;
  outer.UserID = "merge-u1";
  outer.Name = "Outer";
  outer.Path = "/Movies";
  // The merge list names one row of merge-u1 and one of merge-u2. Only the first is deleted, and
  // the foreign id does not make the call fail.
  ASSERT_TRUE(store_.CreateLibraryWithMerge(outer, "merge-u1", {inner.ID, foreign.ID}));
  // Kept was created after Inner, so a higher id shows that Outer is a new row and not Inner under
  // another name.
  EXPECT_GT(outer.ID, kept.ID);
  EXPECT_EQ(Names("merge-u1"), (std::vector<std::string>{"Kept", "Outer"}));
  EXPECT_EQ(Names("merge-u2"), (std::vector<std::string>{"Foreign"}));

  MediaLibrary plain;
  plain.UserID = "merge-u1";
  plain.Name = "Plain";
  plain.Path = "/Plain";
  // With nothing to merge, the call is a plain create and deletes no rows.
  ASSERT_TRUE(store_.CreateLibraryWithMerge(plain, "merge-u1", {}));
  EXPECT_EQ(Names("merge-u1"), (std::vector<std::string>{"Kept", "Outer", "Plain"}));
  // The result is the number of deleted rows: Kept, Outer and Plain.
  EXPECT_EQ(store_.DeleteLibrariesByUserID("merge-u1").value(), 3);
  EXPECT_TRUE(Names("merge-u1").empty());
}

TEST_F(StoreTest, FailedMergeDeleteLeavesTheTableAsItWas) {
  auto pool = MigratedPool();
  // The trigger makes the database refuse to delete one particular name, which forces an error
  // inside the merge. For other rows it returns OLD, because a null from a BEFORE DELETE trigger
  // would silently skip the delete. Dropping an existing trigger first lets the setup run again
  // after an interrupted run.
  ASSERT_TRUE(pool->Exec(
      "CREATE OR REPLACE FUNCTION refuse_library_delete() RETURNS trigger AS $$ BEGIN "
      "IF OLD.name = 'undeletable' THEN RAISE EXCEPTION 'refused'; END IF; RETURN OLD; END $$ LANGUAGE plpgsql; "
      "DROP TRIGGER IF EXISTS refuse_library_delete ON media_libraries; "
      "CREATE TRIGGER refuse_library_delete BEFORE DELETE ON media_libraries "
      "FOR EACH ROW EXECUTE FUNCTION refuse_library_delete();"));
  MediaLibrary stuck = Create("fail-u1", "undeletable", "/Movies/Action");
  MediaLibrary outer;
  outer.UserID = "fail-u1";
  outer.Name = "Outer";
  outer.Path = "/Movies";
  auto status = store_.CreateLibraryWithMerge(outer, "fail-u1", {stuck.ID});
  // Dropped before the status is asserted, since a failed ASSERT leaves the test and the trigger
  // would stay on the shared table.
  ASSERT_TRUE(pool->Exec("DROP TRIGGER refuse_library_delete ON media_libraries"));
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message().find("refused"), std::string::npos);
  // The caller's record must not keep the id of a row that was never committed.
  EXPECT_EQ(outer.ID, 0u);
  // Neither half of the merge remains: the old row is still there and Outer is not.
  EXPECT_EQ(Names("fail-u1"), (std::vector<std::string>{"undeletable"}));
}

TEST(LibraryMigration, AdoptsAnOlderTableAndRunsTwice) {
  auto pool = MigratedPool();
  const db::MigrationFile* file = nullptr;
  for (const db::MigrationFile& f : db::EmbeddedMigrations()) {
    // The pointer is used after the loop, so the migration list has to outlive this call. If
    // several names match, the last one is taken.
    if (f.name.find("media_libraries") != std::string_view::npos) file = &f;
  }
  ASSERT_NE(file, nullptr);
  // Database errors are returned as a status so that the caller below can still reset the session.
  auto adopt = [&](db::Querier& q) -> util::Status {
    // The search path makes the unqualified table name in the migration mean the small table in
    // this schema, not the real one the other tests use.
    auto setup = q.Exec(
        "DROP SCHEMA IF EXISTS adopt CASCADE; CREATE SCHEMA adopt; SET search_path TO adopt; "
        "CREATE TABLE media_libraries (id bigserial PRIMARY KEY, name text); "
        "INSERT INTO media_libraries (name) VALUES ('old');");
    if (!setup) return util::Fail(setup.error());
    // The second run meets the columns and indexes the first one added and must succeed all the
    // same.
    for (int run = 0; run < 2; ++run) {
      if (auto migrated = q.Exec(file->sql); !migrated) return util::Fail(migrated.error());
    }
    auto row = q.Exec("SELECT user_id, status, disabled, error_message, path FROM media_libraries");
    if (!row) return util::Fail(row.error());
    EXPECT_EQ((*row)[0][0].as<std::string>(), "");
    EXPECT_EQ((*row)[0][1].as<std::string>(), "Idle");
    EXPECT_FALSE((*row)[0][2].as<bool>());
    // The value filled into the old row must not remain as a column default, or this insert would
    // succeed. The index query below also needs the failed insert not to leave an aborted
    // transaction behind.
    auto no_user = q.Exec("INSERT INTO media_libraries (name) VALUES ('new')");
    EXPECT_FALSE(no_user);  // new rows must name their user
    auto indexes = q.Exec(
        "SELECT count(*) FROM pg_indexes WHERE schemaname = 'adopt' AND indexname IN "
        "('idx_media_libraries_user_id', 'idx_media_libraries_user_status')");
    if (!indexes) return util::Fail(indexes.error());
    EXPECT_EQ((*indexes)[0][0].as<int>(), 2);
    return util::Ok();
  };
  // A search path belongs to one connection, so the setup, the migration and the reset all have to
  // run in the same session.
  auto adopted = pool->WithSession([&](db::Querier& q) -> util::Status {
    auto status = adopt(q);
    // Runs whatever adopt returned, because the next user of this connection would otherwise look
    // for its tables in the adopt schema.
    if (auto reset = q.Exec("RESET search_path"); !reset) return util::Fail(reset.error());
    return status;
  });
  // The schema is removed before the assertion, so a failed migration does not leave it behind.
  ASSERT_TRUE(pool->Exec("DROP SCHEMA adopt CASCADE"));
  ASSERT_TRUE(adopted) << adopted.error().message();
}

// An acceptance of other disks lasts until a pass that read it records
// what it found; a pass that read none keeps one made meanwhile.
TEST_F(StoreTest, AnAcceptanceOfOtherDisksEndsWithThePassThatReadIt) {
  MediaLibrary library = Create("accept-u1", "A", "/A");
  MediaLibrary other = Create("accept-u1", "B", "/B");
  domain::RecordedMountIds found;
  found.Boot = "boot";
  found.FileSystems = {{"/A/USB", "uuid:a"}};
  found.OtherDisks = {"/A/USB"};
  ASSERT_TRUE(store_.SetLibraryMountIds("accept-u1", library.ID, found));
  EXPECT_EQ(store_.GetOtherDiskPoints("accept-u1").value(), (std::vector<std::string>{"/A/USB"}));
  EXPECT_TRUE(store_.GetOtherDiskPoints("accept-u2").value().empty());

  ASSERT_TRUE(store_.AcceptLibraryDisks("accept-u1", library.ID));
  // This library has no recorded mounts yet; the acceptance must be stored for it as well.
  ASSERT_TRUE(store_.AcceptLibraryDisks("accept-u1", other.ID));
  EXPECT_TRUE(store_.GetLibraryMountIds("accept-u1", other.ID).value().AcceptOtherDisks);
  // A pass that began before the acceptance.
  ASSERT_TRUE(store_.SetLibraryMountIds("accept-u1", library.ID, found));
  auto read = store_.GetLibraryMountIds("accept-u1", library.ID);
  ASSERT_TRUE(read);
  // `found` was filled before the acceptance and does not carry it. Saving it updates the mounts
  // but must leave the stored flag alone.
  EXPECT_TRUE(read->AcceptOtherDisks);
  EXPECT_EQ(read->FileSystems, found.FileSystems);
  // The pass that read it.
  domain::RecordedMountIds accepted = *read;
  // This copy carries AcceptOtherDisks as true from the read, which marks its pass as one that
  // knew of the acceptance. Saving it therefore clears the flag.
  accepted.OtherDisks.clear();
  ASSERT_TRUE(store_.SetLibraryMountIds("accept-u1", library.ID, accepted));
  read = store_.GetLibraryMountIds("accept-u1", library.ID);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->AcceptOtherDisks);
  EXPECT_TRUE(read->OtherDisks.empty());
  EXPECT_TRUE(store_.GetOtherDiskPoints("accept-u1").value().empty());
}

}  // namespace store_test_cc
}  // namespace
}  // namespace medialib::store
