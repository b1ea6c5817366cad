/*
 * Applies the schema files and then the fix-ups on one session, which takes the advisory lock
 * before the first file and gives it up after the last step.
 */
#include "db/migrations.h"

namespace db {

util::Status RunMigrations(Pool& pool, const std::vector<MigrationFile>& files, const std::vector<Fixup>& fixups) {
  return pool.WithSession([&](Querier& session) -> util::Status {
    if (auto locked = session.Exec("SELECT pg_advisory_lock($1)", {kMigrationLockKey}); !locked) {
      return util::Fail(locked.error());
    }
    util::Status status = util::Ok();
    for (const MigrationFile& file : files) {
      // Several statements sent at once run as one transaction.
      if (auto done = session.Exec(file.sql); !done) {
        status = util::FailWrap("migration " + std::string(file.name), done.error());
        break;
      }
    }
    for (size_t i = 0; status && i < fixups.size(); ++i) {
      if (auto done = fixups[i].run(session); !done) status = util::FailWrap(fixups[i].name, done.error());
    }
    // Reached after a failure too: the session goes back to the pool and would still hold the
    // lock. An earlier failure outranks an unlock error.
    auto unlocked = session.Exec("SELECT pg_advisory_unlock($1)", {kMigrationLockKey});
    if (status && !unlocked) return util::Fail(unlocked.error());
    return status;
  });
}

}  // namespace db
