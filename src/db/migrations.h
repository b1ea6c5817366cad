#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.h"
#include "util/error.h"

namespace db {

// One SQL file of migrations/, built into the program.
struct MigrationFile {
  std::string_view name;
  std::string_view sql;
};

// The files of migrations/ in name order.
const std::vector<MigrationFile>& EmbeddedMigrations();

// A data fix-up that runs after the schema files at every start. It must
// change nothing on a database that is already up to date.
struct Fixup {
  std::string name;
  std::function<util::Status(Querier&)> run;
};

// The session advisory lock of RunMigrations: any fixed number, the same in
// every process of this program.
inline constexpr int64_t kMigrationLockKey = 7305113101;

// Brings the schema up to date: every file in order, each as one
// transaction, then every fix-up in order, all under a session advisory lock
// so that two processes starting at once do not migrate over each other.
// The files are idempotent (CREATE ... IF NOT EXISTS, ADD COLUMN IF NOT
// EXISTS), so a database made by an earlier deployment is adopted; there is
// no table of versions. Stops at the first failure.
util::Status RunMigrations(Pool& pool, const std::vector<MigrationFile>& files, const std::vector<Fixup>& fixups);

}  // namespace db
