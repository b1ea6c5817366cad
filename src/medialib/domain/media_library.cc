#include "medialib/domain/media_library.h"

namespace medialib::domain {

void to_json(util::Json& j, const ScanSetting& setting) { j = util::Json{{"scanInterval", setting.ScanInterval}}; }

void from_json(const util::Json& j, ScanSetting& setting) {
  setting = {};
  if (!j.is_object()) return;
  auto it = j.find("scanInterval");
  if (it != j.end() && it->is_number_integer()) setting.ScanInterval = it->get<int64_t>();
}

void to_json(util::Json& j, const MediaLibrary& library) {
  j = util::Json::object();
  j["id"] = library.ID;
  j["createdAt"] = util::FormatRFC3339(library.CreatedAt);
  j["updatedAt"] = util::FormatRFC3339(library.UpdatedAt);
  j["userId"] = library.UserID;
  j["name"] = library.Name;
  if (!library.Path.empty()) j["path"] = library.Path;
  j["status"] = library.Status;
  j["disabled"] = library.Disabled;
  j["lastChangeTime"] = library.LastChangeTime ? util::Json(util::FormatRFC3339(*library.LastChangeTime)) : nullptr;
  j["videoCount"] = library.VideoCount;
  j["errorMessage"] = library.ErrorMessage;
}

}  // namespace medialib::domain
