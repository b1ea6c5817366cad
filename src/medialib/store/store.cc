/*
 * Runs the SQL for a user's media libraries and the locks around them. Whole records pass through
 * the column table of library_row, while run-time state, mount points and mount ids have
 * statements of their own. The mount id record is one JSON object shared by a pass, which replaces
 * it, and by an acceptance, which adds a key to it; the update is written so that neither loses
 * the other's work. Creating a library takes the same key as LockLibrarySet, so the two exclude
 * each other.
 */
#include "medialib/store/store.h"

#include <fmt/format.h>

#include <charconv>

#include "medialib/domain/errors.h"
#include "medialib/store/library_row.h"
#include "util/json.h"

namespace medialib::store {
namespace {
namespace store_cc {

// The columns that a change of a library may set.
const db::RowTable<domain::MediaLibrary>& ChangeableColumns() {
  // Leaves out id, user_id and the creation time, so that a change can't move a library to another
  // user whatever its record holds. A new changeable column must be named here as well as in
  // LibraryTable.
  static const auto* table = new db::RowTable<domain::MediaLibrary>(
      LibraryTable().Only({"name", "path", "status", "disabled", "last_change_time", "scan_setting", "error_message"}));
  return *table;
}
const db::CheckedAtStart checked(ChangeableColumns);

// A bigint[] parameter; the ids are numbers, so the text needs no quoting.
std::string IDArray(const std::vector<uint64_t>& ids) { return fmt::format("{{{}}}", fmt::join(ids, ",")); }

// Drops the result and with it the number of rows touched, so an update or deletion that matches
// no library still reports Ok.
util::Status Done(const util::Result<pqxx::result>& result) {
  if (!result) return util::Fail(result.error());
  return util::Ok();
}

// The key of a user's library set: a hash of the user id with the top bit
// set, so that it never meets a library's pass lock (ids are positive) or
// the migration lock. Two users that share a key only wait for each other.
int64_t LibrarySetKey(std::string_view user_id) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : user_id) hash = (hash ^ c) * 1099511628211ull;
  // As a signed number the top bit makes the key negative: a hash of 5 becomes
  // -9223372036854775803. Every process on the database must compute the same key, so changing the
  // hash would split the lock between old and new instances.
  return static_cast<int64_t>(hash | (uint64_t{1} << 63));
}

}  // namespace store_cc
}  // namespace

// The test on the old status leaves libraries in other states alone, their updated_at included.
util::Status Store::ResetRunningStatusToIdleByUserID(const std::string& user_id) {
  return store_cc::Done(
      db_->Exec("UPDATE media_libraries SET status = $1, updated_at = now() WHERE user_id = $2 AND status = $3",
                {domain::kMediaLibraryStatusIdle, user_id, domain::kMediaLibraryStatusRunning}));
}

util::Result<std::vector<domain::MediaLibrary>> Store::GetLibrariesByUserID(const std::string& user_id) {
  auto rows = db_->Exec(
      fmt::format("SELECT {} FROM media_libraries WHERE user_id = $1 ORDER BY id ASC", LibraryColumns()), {user_id});
  if (!rows) return util::Fail(rows.error());
  return ScanLibraries(*rows);
}

util::Result<std::vector<domain::MediaLibrary>> Store::GetLibrariesByIDsAndUserID(const std::string& user_id,
                                                                                  const std::vector<uint64_t>& ids) {
  if (ids.empty()) return std::vector<domain::MediaLibrary>{};
  auto rows = db_->Exec(
      fmt::format("SELECT {} FROM media_libraries WHERE user_id = $1 AND id = ANY($2::bigint[]) ORDER BY id ASC",
                  LibraryColumns()),
      {user_id, store_cc::IDArray(ids)});
  if (!rows) return util::Fail(rows.error());
  return ScanLibraries(*rows);
}

util::Result<domain::MediaLibrary> Store::GetLibraryByIDAndUserID(uint64_t id, const std::string& user_id) {
  auto rows = db_->Exec(fmt::format("SELECT {} FROM media_libraries WHERE id = $1 AND user_id = $2 ORDER BY id LIMIT 1",
                                    LibraryColumns()),
                        {id, user_id});
  if (!rows) return util::Fail(rows.error());
  // An id that belongs to another user ends here too, so the caller can't tell it from one that
  // doesn't exist.
  if (rows->empty()) return util::Fail(domain::kErrLibraryNotFound);
  return ScanLibrary((*rows)[0]);
}

util::Status Store::CreateLibrary(domain::MediaLibrary& library) {
  return CreateLibraryWithMerge(library, library.UserID, {});
}

util::Status Store::CreateLibraryWithMerge(domain::MediaLibrary& library, const std::string& user_id,
                                           const std::vector<uint64_t>& merge_ids) {
  // The work is done on a copy, so that a transaction that fails leaves the caller's record
  // without an id or times that were rolled back.
  domain::MediaLibrary inserted = library;
  auto status = db_->Transact([&](db::Tx& tx) -> util::Status {
    // Taken before the insert, so a holder of LockLibrarySet sees no new library appear. The
    // transaction-level lock needs no release: it ends with the commit or rollback.
    if (auto locked =
            store_cc::Done(tx.Exec("SELECT pg_advisory_xact_lock($1)", {store_cc::LibrarySetKey(inserted.UserID)}));
        !locked) {
      return locked;
    }
    if (auto created = InsertLibrary(tx, inserted); !created) return created;
    // An empty list is the plain creation that CreateLibrary asks for, and needs no deletion.
    if (merge_ids.empty()) return util::Ok();
    return store_cc::Done(tx.Exec("DELETE FROM media_libraries WHERE user_id = $1 AND id = ANY($2::bigint[])",
                                  {user_id, store_cc::IDArray(merge_ids)}));
  });
  if (!status) return status;
  library = std::move(inserted);
  return util::Ok();
}

util::Status Store::UpdateLibrary(const std::string& user_id, uint64_t id, const domain::MediaLibrary& changes) {
  // The id and user id must stay first: the WHERE clause added below names them $1 and $2, and the
  // values of the SET list are bound after them.
  db::Params params{id, user_id};
  std::string update = store_cc::ChangeableColumns().UpdateSetSql(changes, db::BindTo(params));
  return store_cc::Done(db_->Exec(update + " WHERE id = $1 AND user_id = $2", params));
}

// Writes an empty error message too, which UpdateLibrary would skip as a zero value; this is how
// an old error is cleared.
util::Status Store::UpdateLibraryState(const std::string& user_id, uint64_t id, const std::string& status,
                                       const std::string& error_message) {
  return store_cc::Done(db_->Exec(
      "UPDATE media_libraries SET status = $3, error_message = $4, updated_at = now() WHERE id = $1 AND user_id = $2",
      {id, user_id, status, error_message}));
}

// UpdateLibrary sets only a true flag, so enabling a library again has to go through here.
util::Status Store::UpdateLibraryDisabled(const std::string& user_id, uint64_t id, bool disabled) {
  return store_cc::Done(
      db_->Exec("UPDATE media_libraries SET disabled = $3, updated_at = now() WHERE id = $1 AND user_id = $2",
                {id, user_id, disabled}));
}

util::Status Store::UpdateLastChangeTime(const std::string& user_id, uint64_t id, util::SysTime at) {
  return store_cc::Done(
      db_->Exec("UPDATE media_libraries SET last_change_time = $3, updated_at = now() WHERE id = $1 AND user_id = $2",
                {id, user_id, at}));
}

util::Result<std::optional<std::vector<std::string>>> Store::GetLibraryMountPoints(const std::string& user_id,
                                                                                   uint64_t id) {
  auto rows = db_->Exec("SELECT mount_points::text FROM media_libraries WHERE id = $1 AND user_id = $2", {id, user_id});
  if (!rows) return util::Fail(rows.error());
  // None and an empty list differ: a NULL column or an unknown library gives none, while a stored
  // [] gives an empty list, a pass that found no mount points.
  if (rows->empty() || (*rows)[0][0].is_null()) return std::nullopt;
  auto points = util::ParseJson((*rows)[0][0].as<std::string>());
  // Text of another shape counts as nothing recorded and not as an error, so the next recording
  // can replace it.
  if (!points || !points->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const util::Json& point : *points) {
    if (point.is_string()) out.push_back(point.get<std::string>());
  }
  return out;
}

util::Status Store::SetLibraryMountPoints(const std::string& user_id, uint64_t id,
                                          const std::vector<std::string>& mount_points) {
  return store_cc::Done(db_->Exec("UPDATE media_libraries SET mount_points = $3::jsonb WHERE id = $1 AND user_id = $2",
                                  {id, user_id, util::DumpJson(util::JsonArray(mount_points))}));
}

util::Result<domain::RecordedMountIds> Store::GetLibraryMountIds(const std::string& user_id, uint64_t id) {
  auto rows = db_->Exec("SELECT mount_ids::text FROM media_libraries WHERE id = $1 AND user_id = $2", {id, user_id});
  if (!rows) return util::Fail(rows.error());
  domain::RecordedMountIds out;
  if (rows->empty() || (*rows)[0][0].is_null()) return out;
  auto record = util::ParseJson((*rows)[0][0].as<std::string>());
  if (!record || !record->is_object()) return out;
  // Read before the test on boot and ids, because AcceptLibraryDisks on a library without a record
  // stores the accept key alone. That acceptance must still reach the next pass.
  out.AcceptOtherDisks = (*record)["accept"].is_boolean() && (*record)["accept"].get<bool>();
  const util::Json& boot = (*record)["boot"];
  const util::Json& ids = (*record)["ids"];
  // Ids are returned only together with their boot value. Without either part the file systems and
  // other disks are left out as well, and the result holds at most the acceptance.
  if (!boot.is_string() || !ids.is_object()) return out;
  out.Boot = boot.get<std::string>();
  for (const auto& [point, mount] : ids.items()) {
    uint64_t value = 0;
    const std::string text = mount.is_string() ? mount.get<std::string>() : "";
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number that fits 64 bits: "12" is taken, while "12a" leaves a rest
    // and is dropped. One bad entry doesn't cost the others.
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) out.Ids.emplace(point, value);
  }
  if (const util::Json& fs = (*record)["fs"]; fs.is_object()) {
    for (const auto& [point, id] : fs.items()) {
      if (id.is_string()) out.FileSystems.emplace(point, id.get<std::string>());
    }
  }
  if (const util::Json& others = (*record)["otherDisks"]; others.is_array()) {
    for (const util::Json& point : others) {
      if (point.is_string()) out.OtherDisks.push_back(point.get<std::string>());
    }
  }
  return out;
}

util::Status Store::SetLibraryMountIds(const std::string& user_id, uint64_t id, const domain::RecordedMountIds& ids) {
  // Ids as text: JSON numbers lose 64-bit precision in many readers.
  util::Json by_point = util::Json::object();
  for (const auto& [point, mount] : ids.Ids) by_point[point] = std::to_string(mount);
  util::Json file_systems = util::Json::object();
  for (const auto& [point, fs] : ids.FileSystems) file_systems[point] = fs;
  // The accept key is left out on purpose, and the statement below decides about it. If the pass
  // read no acceptance ($4 false) but the row now has one, it is copied over and kept. If the pass
  // did read it ($4 true), it is dropped, so one acceptance serves one pass. AcceptOtherDisks must
  // therefore still hold what GetLibraryMountIds returned.
  util::Json record{{"boot", ids.Boot},
                    {"ids", std::move(by_point)},
                    {"fs", std::move(file_systems)},
                    {"otherDisks", util::JsonArray(ids.OtherDisks)}};
  // An acceptance made since the record was read stays for the next pass.
  return store_cc::Done(db_->Exec(
      "UPDATE media_libraries SET mount_ids = $3::jsonb || CASE WHEN $4::boolean OR mount_ids->'accept' IS NULL "
      "THEN '{}'::jsonb ELSE jsonb_build_object('accept', mount_ids->'accept') END WHERE id = $1 AND user_id = $2",
      {id, user_id, util::DumpJson(record), ids.AcceptOtherDisks}));
}

// Gives one row per array element. The type test keeps out libraries with no record or no such
// array, as expanding a JSON value that isn't an array is an SQL error. A point listed by two
// libraries comes twice, and no order is promised.
util::Result<std::vector<std::string>> Store::GetOtherDiskPoints(const std::string& user_id) {
  auto rows = db_->Exec(
      "SELECT jsonb_array_elements_text(mount_ids->'otherDisks') FROM media_libraries "
      "WHERE user_id = $1 AND jsonb_typeof(mount_ids->'otherDisks') = 'array'",
      {user_id});
  if (!rows) return util::Fail(rows.error());
  std::vector<std::string> points;
  for (const auto& row : *rows) points.push_back(row[0].as<std::string>());
  return points;
}

// COALESCE is needed because NULL || an object is NULL, which would lose the acceptance of a
// library not yet recorded. The other keys of the record stay as they are.
util::Status Store::AcceptLibraryDisks(const std::string& user_id, uint64_t id) {
  return store_cc::Done(db_->Exec(
      "UPDATE media_libraries SET mount_ids = COALESCE(mount_ids, '{}'::jsonb) || '{\"accept\": true}'::jsonb "
      "WHERE id = $1 AND user_id = $2",
      {id, user_id}));
}

util::Status Store::DeleteLibrary(const std::string& user_id, uint64_t id) {
  return store_cc::Done(db_->Exec("DELETE FROM media_libraries WHERE id = $1 AND user_id = $2", {id, user_id}));
}

util::Result<int64_t> Store::DeleteLibrariesByUserID(const std::string& user_id) {
  auto result = db_->Exec("DELETE FROM media_libraries WHERE user_id = $1", {user_id});
  if (!result) return util::Fail(result.error());
  return static_cast<int64_t>(result->affected_rows());
}

// Returns at once whether or not the lock was free. Library ids and the negative set keys share
// one key space without meeting.
util::Result<std::unique_ptr<db::SessionLock>> Store::TryLockLibraryPass(uint64_t library_id) {
  // Library ids are unique among all users, so the id alone is the key.
  return db_->TryLockSession(static_cast<int64_t>(library_id));
}

util::Result<std::unique_ptr<db::SessionLock>> Store::LockLibraryPassWithin(uint64_t library_id,
                                                                            std::chrono::milliseconds limit) {
  return db_->LockSessionWithin(static_cast<int64_t>(library_id), limit);
}

// Uses the key that CreateLibraryWithMerge locks inside its transaction, so a creation for this
// user waits until the returned lock ends. Updates and deletions don't take it and are not held
// back.
util::Result<std::unique_ptr<db::SessionLock>> Store::LockLibrarySet(const std::string& user_id) {
  return db_->LockSession(store_cc::LibrarySetKey(user_id));
}

}  // namespace medialib::store
