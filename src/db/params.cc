#include "db/params.h"

#include <fmt/format.h>

namespace db {

Param::Param(double value) : text_(fmt::format("{}", value)) {}

}  // namespace db
