/*
 * Maps a cast member to its JSON keys. Since zero numbers are left out as well, a reader must take
 * a missing "order" or "gender" as 0, not as unknown.
 */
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

}  // namespace media::domain
