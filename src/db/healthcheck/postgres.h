#pragma once

#include <chrono>
#include <string_view>

namespace db::healthcheck {

// One fresh connection and one bounded "SELECT 1". A failure writes the
// framed error event "PostgreSQL连接打开失败" (no connection) or
// "PostgreSQL连通性检查失败" (no answer) on the main logger. Bounded by the
// connect timeout of the connection string (5 s unless given) and 3 s for
// the answer, so a hanging server cannot block the caller.
bool CheckHealth(std::string_view dsn);

// Checks at once and then about once a second until a check succeeds or
// `limit` has passed; true when one succeeded.
bool WaitForHealth(std::string_view dsn, std::chrono::steady_clock::duration limit);

}  // namespace db::healthcheck
