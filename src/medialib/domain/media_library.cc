/*
 * Binds the JSON keys of the scan setting and the library record to their members.
 */
#include "medialib/domain/media_library.h"

namespace medialib::domain {

util::Record<ScanSetting> DescribeRecord(util::TypeTag<ScanSetting>) {
  return util::Record<ScanSetting>().Field("scanInterval", &ScanSetting::ScanInterval);
}

util::Record<MediaLibrary> DescribeRecord(util::TypeTag<MediaLibrary>) {
  using T = MediaLibrary;
  // Members reach the JSON only through this list, so a new member of MediaLibrary stays out of it
  // until it gets a line here.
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
