#pragma once

#include <cstdint>
#include <string>

#include "util/json.h"
#include "util/json_record.h"
#include "util/json_writer.h"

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
void WriteJson(util::JsonWriter& w, const MediaCastInfo& c);
void to_json(util::Json& j, const MediaCastInfo& c);
void from_json(const util::Json& j, MediaCastInfo& c);

}  // namespace media::domain
