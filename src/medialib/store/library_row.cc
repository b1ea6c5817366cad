#include "medialib/store/library_row.h"

#include <fmt/format.h>

namespace medialib::store {
namespace {
namespace library_row_cc {

bool IsRowTime(std::string_view column) { return column == "created_at" || column == "updated_at"; }

}  // namespace library_row_cc
}  // namespace

const db::RowTable<domain::MediaLibrary>& LibraryTable() {
  using T = domain::MediaLibrary;
  static const auto* table = &(*new db::RowTable<T>())
                                  .Key("id", "bigint", &T::ID)
                                  .Column("created_at", "timestamptz", &T::CreatedAt)
                                  .Column("updated_at", "timestamptz", &T::UpdatedAt)
                                  .Column("user_id", "text", &T::UserID)
                                  .Column("name", "text", &T::Name)
                                  .Column("path", "text", &T::Path)
                                  .Column("status", "text", &T::Status)
                                  .Column("disabled", "boolean", &T::Disabled)
                                  .Column("last_change_time", "timestamptz", &T::LastChangeTime)
                                  .Column("scan_setting", "jsonb", &T::ScanSetting)
                                  .Column("error_message", "text", &T::ErrorMessage);
  return *table;
}

std::string LibraryColumns() { return LibraryTable().SelectList("media_libraries"); }

util::Result<domain::MediaLibrary> ScanLibrary(const pqxx::row& row) { return LibraryTable().Read(row); }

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
  if (library.Status.empty()) library.Status = domain::kMediaLibraryStatusIdle;
  std::string columns, values;
  db::Params params;
  for (auto& cv : LibraryTable().Values(library)) {
    params.push_back(std::move(cv.value));
    std::string placeholder = fmt::format("${}::{}", params.size(), cv.sql_type);
    columns += (columns.empty() ? "" : ", ") + cv.column;
    values += (values.empty() ? "" : ", ") +
              (library_row_cc::IsRowTime(cv.column) ? fmt::format("COALESCE({}, now())", placeholder) : placeholder);
  }
  auto rows = q.Exec(
      fmt::format("INSERT INTO media_libraries ({}) VALUES ({}) RETURNING {}", columns, values, LibraryColumns()),
      params);
  if (!rows) return util::Fail(rows.error());
  auto inserted = ScanLibrary((*rows)[0]);
  if (!inserted) return util::Fail(inserted.error());
  inserted->VideoCount = library.VideoCount;
  library = std::move(*inserted);
  return util::Ok();
}

}  // namespace medialib::store
