/*
 * Gives the credit types their JSON form through one DescribeRecord overload per type, picked by
 * the tag argument. Cast and crew entries take in CreditInfo's keys through EmbedBase and add two
 * of their own, so a key added to CreditInfo's chain reaches both. CreditsInfo then names the two
 * lists that hold those entries.
 */
#include "mediameta/model/credits.h"

namespace mediameta::model {

util::Record<CreditInfo> DescribeRecord(util::TypeTag<CreditInfo>) {
  using T = CreditInfo;
  return util::Record<T>()
      .OmitEmpty("tmdbId", &T::TMDBID)
      .OmitEmpty("creditId", &T::CreditID)
      .OmitEmpty("name", &T::Name)
      .OmitEmpty("originalName", &T::OriginalName)
      .OmitEmpty("gender", &T::Gender)
      .OmitEmpty("knownForDepartment", &T::KnownForDepartment)
      .OmitEmpty("profileUrl", &T::ProfileURL)
      .OmitEmpty("popularity", &T::Popularity);
}

util::Record<CastInfo> DescribeRecord(util::TypeTag<CastInfo>) {
  using T = CastInfo;
  // An Order of 0, also the member's default, leaves no "order" key.
  return util::Record<T>().EmbedBase<CreditInfo>().OmitEmpty("character", &T::Character).OmitEmpty("order", &T::Order);
}

util::Record<CrewInfo> DescribeRecord(util::TypeTag<CrewInfo>) {
  using T = CrewInfo;
  return util::Record<T>().EmbedBase<CreditInfo>().OmitEmpty("department", &T::Department).OmitEmpty("job", &T::Job);
}

util::Record<CreditsInfo> DescribeRecord(util::TypeTag<CreditsInfo>) {
  using T = CreditsInfo;
  return util::Record<T>().OmitEmpty("cast", &T::Cast).OmitEmpty("crew", &T::Crew);
}

}  // namespace mediameta::model
