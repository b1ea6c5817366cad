#pragma once

#include <pqxx/except>

#include "util/error.h"

namespace db {

// The statement failed because its connection was lost (the server ended
// the session or the socket broke), or no connection could be opened.
inline constexpr util::ErrorId kErrConnectionBroken{"database connection broken"};

// A statement the server could not complete for a reason of its own, not
// of the statement or its values: a statement timeout or cancellation
// (SQLSTATE 57014), a read-only transaction or server (25006), a lack of
// resources such as a full disk (class 53), or a serialization failure or
// deadlock (40001, 40P01). Nothing of the statement was done; the same
// work may succeed later.
inline constexpr util::ErrorId kErrServerCannotServe{"database cannot serve"};

// The error of a failed statement: the server's first line with its
// SQLSTATE ("ERROR: ... (SQLSTATE 57014)"), carrying kErrConnectionBroken
// for an ended session or a connection fault (classes 57P and 08),
// kErrServerCannotServe for the faults above, and no identity otherwise.
util::Error ErrorOfSQL(const pqxx::sql_error& e);
// The error of a statement or commit that the server rolled back for a
// conflict with other sessions (class 40, which the library reports without
// its SQLSTATE): the server's first line, with kErrServerCannotServe.
util::Error ErrorOfRollback(const pqxx::transaction_rollback& e);

}  // namespace db
