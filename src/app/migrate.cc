#include "app/migrate.h"

#include "db/migrations.h"
#include "media/store/migration_fixups.h"

namespace app {
namespace {
namespace migrate_cc {

// Data fix-ups in the order they must run; each subsystem adds its own.
std::vector<db::Fixup> Fixups() { return media::store::MigrationFixups(); }

}  // namespace migrate_cc
}  // namespace

util::Status Migrate(db::Pool& pool) { return db::RunMigrations(pool, db::EmbeddedMigrations(), migrate_cc::Fixups()); }

}  // namespace app
