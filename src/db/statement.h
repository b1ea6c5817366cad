#pragma once

#include <pqxx/result>
#include <pqxx/transaction_base>
#include <string_view>

#include "db/params.h"
#include "util/error.h"

namespace db {

// The statement failed because its connection was lost (the server ended
// the session or the socket broke), or no connection could be opened.
inline constexpr util::ErrorId kErrConnectionBroken{"database connection broken"};

// Runs one statement in `tx` and turns a library exception into an error.
// Failed statements and statements of 500 ms or more are written to
// standard output with their SQL text, never with the bound values. A
// parameter that cannot be sent as it is (Param::Unsendable) fails the
// statement (kErrInvalidRequest) before it reaches the server, so neither a
// value cut short nor the server's text about it comes back. A lost
// connection is kErrConnectionBroken.
util::Result<pqxx::result> RunStatement(pqxx::transaction_base& tx, std::string_view sql, const Params& params);

}  // namespace db
