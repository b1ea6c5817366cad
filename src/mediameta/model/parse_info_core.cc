/*
 * Describes the JSON form of the facts parsed from a path. ExplicitSeasonZero has no key here, so
 * a path that names season 0 and one without a season both come out without "season".
 */
#include "mediameta/model/parse_info_core.h"

namespace mediameta::model {

util::Record<ParseInfoCore> DescribeRecord(util::TypeTag<ParseInfoCore>) {
  using T = ParseInfoCore;
  return util::Record<T>()
      .OmitEmpty("title", &T::Title)
      .OmitEmpty("year", &T::Year)
      .OmitEmpty("season", &T::Season)
      .OmitEmpty("episode", &T::Episode)
      .OmitEmpty("specialKind", &T::SpecialKind)
      .OmitEmpty("fileKey", &T::FileKey)
      .OmitEmpty("resolution", &T::Resolution)
      .OmitEmpty("quality", &T::Quality)
      .OmitEmpty("codec", &T::Codec)
      .OmitEmpty("audio", &T::Audio)
      .OmitEmpty("group", &T::Group)
      .OmitEmpty("language", &T::Language);
}

}  // namespace mediameta::model
