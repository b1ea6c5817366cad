/*
 * Maps the rows of media_libraries to MediaLibrary records and back. One table of columns yields
 * both the select list and the reader, so that a query built with LibraryColumns returns what
 * ScanLibrary expects. Inserting goes through the same pair to read the stored row back.
 */
#include "medialib/store/library_row.h"

#include <fmt/format.h>

namespace medialib::store {

const db::RowTable<domain::MediaLibrary>& LibraryTable() {
  using T = domain::MediaLibrary;
  // Built once, on the first call, and deliberately not deleted, so the returned reference stays
  // valid even while other statics are destroyed at exit. The last three columns are bound to no
  // member; Store reads and writes them with statements of its own.
  static const auto* table = &(*new db::RowTable<T>("media_libraries"))
                                  .Key("id", "bigint", &T::ID)
                                  .Column("created_at", "timestamptz", &T::CreatedAt, db::MadeAt())
                                  .Column("updated_at", "timestamptz", &T::UpdatedAt, db::ChangedAt())
                                  .Column("user_id", "text", &T::UserID)
                                  .Column("name", "text", &T::Name)
                                  .Column("path", "text", &T::Path)
                                  .Column("status", "text", &T::Status, db::EmptyAs(domain::kMediaLibraryStatusIdle))
                                  .Column("disabled", "boolean", &T::Disabled)
                                  .Column("last_change_time", "timestamptz", &T::LastChangeTime)
                                  .Column("scan_setting", "jsonb", &T::ScanSetting)
                                  .Column("error_message", "text", &T::ErrorMessage)
                                  .Unheld("mount_points", "jsonb")
                                  .Unheld("mount_ids", "jsonb")
                                  .Unheld("language_refresh_requested_at", "timestamptz");
  return *table;
}

std::string LibraryColumns() { return LibraryTable().SelectList(); }

util::Result<domain::MediaLibrary> ScanLibrary(const pqxx::row& row) { return LibraryTable().Read(row); }

// The first row that can't be read fails the whole call, so a caller gets no partial list.
util::Result<std::vector<domain::MediaLibrary>> ScanLibraries(const pqxx::result& rows) {
  std::vector<domain::MediaLibrary> libraries;
  libraries.reserve(rows.size());
  for (const pqxx::row& row : rows) {
    auto library = ScanLibrary(row);
    if (!library) return util::Fail(library.error());
    libraries.push_back(std::move(*library));
  }
  return libraries;
}

util::Status InsertLibrary(db::Querier& q, domain::MediaLibrary& library) {
  db::Params params;
  auto rows =
      q.Exec(fmt::format("{} RETURNING {}", LibraryTable().InsertSql(std::span(&library, 1), db::BindTo(params)),
                         LibraryColumns()),
             params);
  if (!rows) return util::Fail(rows.error());
  auto inserted = ScanLibrary((*rows)[0]);
  if (!inserted) return util::Fail(inserted.error());
  // The count is no column, so the row read back can't supply it and it is carried over from the
  // caller's record.
  inserted->VideoCount = library.VideoCount;
  // Assigned only once the row has been inserted and read, so the earlier failure returns don't
  // replace the caller's record with a half-filled one.
  library = std::move(*inserted);
  return util::Ok();
}

}  // namespace medialib::store
