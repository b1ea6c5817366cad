#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/json_record.h"

namespace media::domain {

// The detail answer of one person; every key but adult is left out when
// empty.
struct MediaPersonDetail {
  std::string TmdbID;
  std::string Name;
  std::string OriginalName;
  std::vector<std::string> AlsoKnownAs;
  int64_t Gender = 0;
  std::string KnownForDepartment;
  std::string ProfileURL;
  double Popularity = 0;
  std::string Biography;
  std::string Birthday;
  std::string Deathday;
  std::string PlaceOfBirth;
  std::string IMDbID;
  std::string Homepage;
  bool Adult = false;
};

util::Record<MediaPersonDetail> DescribeRecord(util::TypeTag<MediaPersonDetail>);

}  // namespace media::domain
