/*
 * Maps a person's details to JSON through one record description, which ties each key to a struct
 * member.
 */
#include "media/domain/person_detail.h"

namespace media::domain {

// Keys are spelt out apart from the members, so ProfileURL is sent as profileUrl and IMDbID as
// imdbId; renaming a member leaves the JSON as it is.
util::Record<MediaPersonDetail> DescribeRecord(util::TypeTag<MediaPersonDetail>) {
  using T = MediaPersonDetail;
  return util::Record<T>()
      .OmitEmpty("tmdbId", &T::TmdbID)
      .OmitEmpty("name", &T::Name)
      .OmitEmpty("originalName", &T::OriginalName)
      .OmitEmpty("alsoKnownAs", &T::AlsoKnownAs)
      .OmitEmpty("gender", &T::Gender)
      .OmitEmpty("knownForDepartment", &T::KnownForDepartment)
      .OmitEmpty("profileUrl", &T::ProfileURL)
      .OmitEmpty("popularity", &T::Popularity)
      .OmitEmpty("biography", &T::Biography)
      .OmitEmpty("birthday", &T::Birthday)
      .OmitEmpty("deathday", &T::Deathday)
      .OmitEmpty("placeOfBirth", &T::PlaceOfBirth)
      .OmitEmpty("imdbId", &T::IMDbID)
      .OmitEmpty("homepage", &T::Homepage)
      .Field("adult", &T::Adult);
}

}  // namespace media::domain
