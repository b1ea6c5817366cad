/*
 * Ties the members of the two diagnosis records to their JSON keys; the nested parse, decision and
 * metadata records have descriptions of their own.
 */
#include "mediameta/diagnosis.h"

namespace mediameta {

util::Record<PreSearchDiagnosis> DescribeRecord(util::TypeTag<PreSearchDiagnosis>) {
  using T = PreSearchDiagnosis;
  return util::Record<T>()
      .Field("parsed", &T::Parsed)
      .OmitEmpty("searchStrategy", &T::SearchStrategy)
      .OmitEmpty("titles", &T::Titles)
      .Field("parse", &T::Parse)
      .Field("preSearch", &T::PreSearch);
}

util::Record<ScrapeDiagnosis> DescribeRecord(util::TypeTag<ScrapeDiagnosis>) {
  using T = ScrapeDiagnosis;
  // The error is an OmitEmpty field, so a scrape that went through carries no error key.
  return util::Record<T>()
      .Field("parsed", &T::Parsed)
      .OmitEmpty("searchStrategy", &T::SearchStrategy)
      .OmitEmpty("titles", &T::Titles)
      .Field("metadata", &T::Metadata)
      .OmitEmpty("error", &T::Error);
}

}  // namespace mediameta
