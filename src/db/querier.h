#pragma once

#include <pqxx/result>
#include <string_view>

#include "db/params.h"
#include "util/error.h"

namespace db {

// Runs SQL with bound parameters ($1, $2 ...): the pool itself (each
// statement on its own) or one transaction. Stores take a Querier so that
// the same code runs inside and outside a transaction. A statement without
// parameters may hold several statements.
class Querier {
 public:
  virtual ~Querier() = default;
  virtual util::Result<pqxx::result> Exec(std::string_view sql, const Params& params = {}) = 0;
};

}  // namespace db
