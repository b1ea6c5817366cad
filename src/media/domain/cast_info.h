#pragma once

#include <cstdint>
#include <string>

#include "util/json.h"
#include "util/json_record.h"

namespace media::domain {

// One cast member of an item, an element of the casts column; every key is
// left out of the JSON when empty.
struct MediaCastInfo {
  std::string TmdbID;
  std::string CreditID;
  std::string Name;
  std::string OriginalName;
  int64_t Gender = 0;
  std::string KnownForDepartment;
  std::string ProfileURL;
  double Popularity = 0;
  std::string Character;
  int64_t Order = 0;
};

// The JSON keys of a cast member, each left out when empty, stored and
// answered alike.
util::Record<MediaCastInfo> DescribeRecord(util::TypeTag<MediaCastInfo>);

}  // namespace media::domain
