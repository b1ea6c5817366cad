#pragma once

#include <pqxx/result>
#include <pqxx/transaction_base>
#include <string_view>

#include "db/params.h"
#include "db/server_fault.h"
#include "db/statement_cache.h"
#include "util/error.h"

namespace db {

// A statement run by name that the session no longer holds (SQLSTATE 26000,
// after DISCARD ALL) or whose result type changed under it (0A000, a column
// added under SELECT *). Nothing was done: the statement may run again once
// the session's prepared statements are dropped.
inline constexpr util::ErrorId kErrStaleStatement{"prepared statement stale"};

// Runs one statement in `tx` and turns a library exception into an error.
// A statement with parameters goes through `prepared` when given, else
// unnamed; one without parameters goes by the simple protocol and may hold
// several statements. Failed statements and statements of 500 ms or more
// are written to standard output with their SQL text, never with the bound
// values; a stale statement is not, as its caller runs it again. A
// parameter that cannot be sent as it is (Param::Unsendable) fails the
// statement (kErrInvalidRequest) before it reaches the server, so neither a
// value cut short nor the server's text about it comes back. A lost
// connection is kErrConnectionBroken.
util::Result<pqxx::result> RunStatement(pqxx::transaction_base& tx, std::string_view sql, const Params& params,
                                        StatementCache* prepared = nullptr);

}  // namespace db
