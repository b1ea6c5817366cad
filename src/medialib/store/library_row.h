#pragma once

#include <pqxx/result>
#include <string>

#include "db/querier.h"
#include "medialib/domain/media_library.h"
#include "util/error.h"

namespace medialib::store {

// The column list that ScanLibrary reads, times as epoch microseconds.
extern const char kLibraryColumns[];

util::Result<domain::MediaLibrary> ScanLibrary(const pqxx::row& row);
util::Result<std::vector<domain::MediaLibrary>> ScanLibraries(const pqxx::result& rows);

// Inserts the record and fills in what the database assigned.
util::Status InsertLibrary(db::Querier& q, domain::MediaLibrary& library);

}  // namespace medialib::store
