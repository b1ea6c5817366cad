#pragma once

#include <vector>

#include "db/migrations.h"

namespace media::store {

// The start-up data fix-ups of the catalogue tables, after the schema files:
// item languages in their two-letter form (update times untouched).
std::vector<db::Fixup> MigrationFixups();

}  // namespace media::store
