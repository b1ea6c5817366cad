#include "medialib/domain/media_library.h"

namespace medialib::domain {

void to_json(util::Json& j, const ScanSetting& setting) { j = util::Json{{"scanInterval", setting.ScanInterval}}; }

void from_json(const util::Json& j, ScanSetting& setting) {
  setting = {};
  if (!j.is_object()) return;
  auto it = j.find("scanInterval");
  if (it != j.end() && it->is_number_integer()) setting.ScanInterval = it->get<int64_t>();
}

util::Record<MediaLibrary> DescribeRecord(util::TypeTag<MediaLibrary>) {
  using T = MediaLibrary;
  return util::Record<T>()
      .Field("id", &T::ID)
      .Field("createdAt", &T::CreatedAt)
      .Field("updatedAt", &T::UpdatedAt)
      .Field("userId", &T::UserID)
      .Field("name", &T::Name)
      .OmitEmpty("path", &T::Path)
      .Field("status", &T::Status)
      .Field("disabled", &T::Disabled)
      .Field("lastChangeTime", &T::LastChangeTime)
      .Field("videoCount", &T::VideoCount)
      .Field("errorMessage", &T::ErrorMessage);
}

}  // namespace medialib::domain
