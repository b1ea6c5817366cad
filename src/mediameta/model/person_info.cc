/*
 * Describes a person's JSON form, with one key for each member of PersonInfo. Adult is the one
 * member that goes through Field, so false is written, while a Gender or Popularity left at 0 and
 * an empty AlsoKnownAs list leave no key.
 */
#include "mediameta/model/person_info.h"

namespace mediameta::model {

util::Record<PersonInfo> DescribeRecord(util::TypeTag<PersonInfo>) {
  using T = PersonInfo;
  return util::Record<T>()
      .OmitEmpty("tmdbId", &T::TMDBID)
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

}  // namespace mediameta::model
