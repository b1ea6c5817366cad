#pragma once

#include "db/pool.h"
#include "util/error.h"

namespace app {

// The start-up migration: the schema files, then the data fix-ups of every
// subsystem in order.
util::Status Migrate(db::Pool& pool);

}  // namespace app
