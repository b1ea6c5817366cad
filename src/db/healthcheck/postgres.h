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

// How often a wait for PostgreSQL says that it still waits.
inline constexpr std::chrono::seconds kWaitReportInterval{10};

// Checks at once and then about once a second until a check succeeds or
// `limit` has passed; true when one succeeded. The checks log nothing of
// their own: the first failure writes one warning event naming the address
// (DescribeAddress), the limit and `limit_setting`, the setting that
// changes it, then one line every `report_every` with the latest error, and
// a line when the database answers after all.
bool WaitForHealth(std::string_view dsn, std::chrono::steady_clock::duration limit, std::string_view limit_setting = "",
                   std::chrono::steady_clock::duration report_every = kWaitReportInterval);

}  // namespace db::healthcheck
