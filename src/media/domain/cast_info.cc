#include "media/domain/cast_info.h"

namespace media::domain {

util::Record<MediaCastInfo> DescribeRecord(util::TypeTag<MediaCastInfo>) {
  using T = MediaCastInfo;
  return util::Record<T>()
      .OmitEmpty("tmdbId", &T::TmdbID)
      .OmitEmpty("creditId", &T::CreditID)
      .OmitEmpty("name", &T::Name)
      .OmitEmpty("originalName", &T::OriginalName)
      .OmitEmpty("gender", &T::Gender)
      .OmitEmpty("knownForDepartment", &T::KnownForDepartment)
      .OmitEmpty("profileUrl", &T::ProfileURL)
      .OmitEmpty("popularity", &T::Popularity)
      .OmitEmpty("character", &T::Character)
      .OmitEmpty("order", &T::Order);
}

void WriteJson(util::JsonWriter& w, const MediaCastInfo& c) { util::WriteJsonRecord(w, c); }

void to_json(util::Json& j, const MediaCastInfo& c) { j = util::WrittenJson(c); }

void from_json(const util::Json& j, MediaCastInfo& c) { util::GetJsonRecordFields(j, c); }

}  // namespace media::domain
