#include "app/migrate.h"

#include "db/migrations.h"
#include "media/store/migration_fixups.h"

namespace app {
namespace {

// Data fix-ups in the order they must run; each subsystem adds its own.
std::vector<db::Fixup> Fixups() { return media::store::MigrationFixups(); }

}  // namespace

util::Status Migrate(db::Pool& pool) { return db::RunMigrations(pool, db::EmbeddedMigrations(), Fixups()); }

}  // namespace app
