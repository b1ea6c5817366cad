#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/pool.h"
#include "db/session_lock.h"
#include "medialib/domain/media_library.h"
#include "medialib/domain/mount_ids.h"
#include "util/error.h"

namespace medialib::store {

// The only reader and writer of media_libraries: one statement per call
// (one transaction for the creation with merge), no locks, no events.
// Every statement but one is scoped by the user id. Safe for concurrent use.
class Store {
 public:
  explicit Store(std::shared_ptr<db::Pool> db) : db_(std::move(db)) {}

  // Sets the user's libraries in status Running back to Idle.
  util::Status ResetRunningStatusToIdleByUserID(const std::string& user_id);
  // The user's libraries in ascending id (creation) order.
  util::Result<std::vector<domain::MediaLibrary>> GetLibrariesByUserID(const std::string& user_id);
  // The user's libraries among `ids`, ascending id; unknown or foreign ids
  // are missing. No ids: an empty list without a query.
  util::Result<std::vector<domain::MediaLibrary>> GetLibrariesByIDsAndUserID(const std::string& user_id,
                                                                             const std::vector<uint64_t>& ids);
  // kErrLibraryNotFound itself when the user has no library of that id.
  util::Result<domain::MediaLibrary> GetLibraryByIDAndUserID(uint64_t id, const std::string& user_id);

  // Inserts the record (an empty status as Idle) and writes the new id,
  // status and times back into it. Waits while the user's library set is
  // locked (LockLibrarySet).
  util::Status CreateLibrary(domain::MediaLibrary& library);
  // In one transaction: inserts the record as CreateLibrary does, then
  // deletes the user's libraries among `merge_ids`. A failure keeps neither.
  util::Status CreateLibraryWithMerge(domain::MediaLibrary& library, const std::string& user_id,
                                      const std::vector<uint64_t>& merge_ids);

  // On the user's library `id`, sets every field of `changes` that is not
  // its zero value (name, path, status, a true disabled flag, last change
  // time, a non-zero scan interval, error message), and updated_at. An
  // unknown id changes nothing.
  util::Status UpdateLibrary(const std::string& user_id, uint64_t id, const domain::MediaLibrary& changes);
  // Sets the run-time state of the user's library `id`: its status and its
  // error message, "" included.
  util::Status UpdateLibraryState(const std::string& user_id, uint64_t id, const std::string& status,
                                  const std::string& error_message);
  util::Status UpdateLibraryDisabled(const std::string& user_id, uint64_t id, bool disabled);
  util::Status UpdateLastChangeTime(const std::string& user_id, uint64_t id, util::SysTime at);
  // The mount points at and below the library's folder as its last complete
  // pass found them; none when no pass recorded any.
  util::Result<std::optional<std::vector<std::string>>> GetLibraryMountPoints(const std::string& user_id, uint64_t id);
  util::Status SetLibraryMountPoints(const std::string& user_id, uint64_t id,
                                     const std::vector<std::string>& mount_points);
  // The unique ids of the recorded mount points; empty when none were recorded.
  util::Result<domain::RecordedMountIds> GetLibraryMountIds(const std::string& user_id, uint64_t id);
  util::Status SetLibraryMountIds(const std::string& user_id, uint64_t id, const domain::RecordedMountIds& ids);
  // Marks a language refresh of the library asked for at `at`, until
  // EndLanguageRefresh, so that one cut short is resumed after a restart.
  util::Status MarkLanguageRefreshRequested(const std::string& user_id, uint64_t id, util::SysTime at);
  // Clears the mark of a refresh that ended whole having begun at `began`;
  // a request made after it began stays marked.
  util::Status EndLanguageRefresh(const std::string& user_id, uint64_t id, util::SysTime began);
  // The user's libraries with a marked refresh, ascending id.
  util::Result<std::vector<uint64_t>> GetUnfinishedLanguageRefreshIDs(const std::string& user_id);
  // The users, of every user, with a library whose refresh is marked: the
  // one statement not scoped by a user, for the resumption at start.
  util::Result<std::vector<std::string>> GetUsersWithUnfinishedLanguageRefresh();
  // The points of the user's libraries where their last passes found
  // another disk than the one recorded.
  util::Result<std::vector<std::string>> GetOtherDiskPoints(const std::string& user_id);
  // Marks the disks now at the library's mount points as accepted, for its
  // next pass.
  util::Status AcceptLibraryDisks(const std::string& user_id, uint64_t id);
  util::Status DeleteLibrary(const std::string& user_id, uint64_t id);
  // Deletes every library of the user; the number of rows removed.
  util::Result<int64_t> DeleteLibrariesByUserID(const std::string& user_id);

  // The lock of a pass over the library, held by one session at a time among
  // every instance on the database; nullptr when another one holds it. It
  // ends with the returned object or with its connection.
  util::Result<std::unique_ptr<db::SessionLock>> TryLockLibraryPass(uint64_t library_id);
  // The same, waiting at most `limit` while a pass holds it (nullptr when
  // it still does): taken by the deletion of the library, which a pass sees
  // waiting (SessionLock::Wanted) and yields to.
  util::Result<std::unique_ptr<db::SessionLock>> LockLibraryPassWithin(uint64_t library_id,
                                                                       std::chrono::milliseconds limit);
  // The lock on the set of the user's libraries among every instance: held
  // by work that relies on the set staying as it read it, such as removing
  // the rows outside every library, while no library can be created.
  util::Result<std::unique_ptr<db::SessionLock>> LockLibrarySet(const std::string& user_id);

 private:
  std::shared_ptr<db::Pool> db_;
};

}  // namespace medialib::store
