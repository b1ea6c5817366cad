#pragma once

#include <pqxx/result>
#include <string>

#include "db/querier.h"
#include "db/row_table.h"
#include "medialib/domain/media_library.h"
#include "util/error.h"

namespace medialib::store {

// The row of media_libraries: each column once, with its SQL type and the
// member of the record that holds it. The video count is not stored.
const db::RowTable<domain::MediaLibrary>& LibraryTable();

// The column list that ScanLibrary reads.
std::string LibraryColumns();

util::Result<domain::MediaLibrary> ScanLibrary(const pqxx::row& row);
util::Result<std::vector<domain::MediaLibrary>> ScanLibraries(const pqxx::result& rows);

// Inserts the record and fills in what the database assigned.
util::Status InsertLibrary(db::Querier& q, domain::MediaLibrary& library);

}  // namespace medialib::store
