#include "medialib/store/library_row.h"

#include <chrono>
#include <exception>

#include "util/json.h"

namespace medialib::store {
namespace {

#define ZEQ_MICROS(column) "(EXTRACT(EPOCH FROM " column ") * 1000000)::bigint"

std::optional<util::SysTime> NullableTime(const pqxx::field& field) {
  if (field.is_null()) return std::nullopt;
  return util::SysTime(
      std::chrono::duration_cast<util::SysTime::duration>(std::chrono::microseconds(field.as<int64_t>())));
}

util::SysTime Time(const pqxx::field& field) { return NullableTime(field).value_or(util::SysTime{}); }

}  // namespace

const char kLibraryColumns[] = "id, " ZEQ_MICROS("created_at") ", " ZEQ_MICROS("updated_at") ", user_id, name, path, "
                               "status, disabled, " ZEQ_MICROS("last_change_time") ", scan_setting::text, error_message";

util::Result<domain::MediaLibrary> ScanLibrary(const pqxx::row& row) {
  domain::MediaLibrary library;
  try {
    library.ID = row[0].as<uint64_t>();
    library.CreatedAt = Time(row[1]);
    library.UpdatedAt = Time(row[2]);
    library.UserID = row[3].as<std::string>();
    library.Name = row[4].as<std::string>();
    library.Path = row[5].as<std::string>();
    library.Status = row[6].as<std::string>();
    library.Disabled = row[7].as<bool>();
    library.LastChangeTime = NullableTime(row[8]);
    if (!row[9].is_null()) {
      auto setting = util::ParseJson(row[9].c_str());
      if (!setting) return util::FailWrap("scan_setting", setting.error());
      library.ScanSetting = setting->get<domain::ScanSetting>();
    }
    library.ErrorMessage = row[10].as<std::string>();
  } catch (const std::exception& e) {
    return util::Fail(e.what());
  }
  return library;
}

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
  auto optional_time = [](util::SysTime t) { return t == util::SysTime{} ? db::Param(nullptr) : db::Param(t); };
  if (library.Status.empty()) library.Status = domain::kMediaLibraryStatusIdle;
  auto rows = q.Exec(
      "INSERT INTO media_libraries (created_at, updated_at, user_id, name, path, status, disabled, "
      "last_change_time, scan_setting, error_message) "
      "VALUES (COALESCE($1::timestamptz, now()), COALESCE($2::timestamptz, now()), $3, $4, $5, $6, $7, "
      "$8::timestamptz, $9::jsonb, $10) "
      "RETURNING id, " ZEQ_MICROS("created_at") ", " ZEQ_MICROS("updated_at") ", " ZEQ_MICROS("last_change_time"),
      {optional_time(library.CreatedAt), optional_time(library.UpdatedAt), library.UserID, library.Name, library.Path,
       library.Status, library.Disabled, library.LastChangeTime, util::DumpJson(util::Json(library.ScanSetting)),
       library.ErrorMessage});
  if (!rows) return util::Fail(rows.error());
  const pqxx::row& row = (*rows)[0];
  library.ID = row[0].as<uint64_t>();
  library.CreatedAt = Time(row[1]);
  library.UpdatedAt = Time(row[2]);
  library.LastChangeTime = NullableTime(row[3]);
  return util::Ok();
}

}  // namespace medialib::store
