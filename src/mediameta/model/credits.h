#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/json_record.h"

namespace mediameta::model {

// The person part of one credit; its keys are written at the level of the
// cast or crew entry that holds it.
struct CreditInfo {
  std::string TMDBID;
  std::string CreditID;
  std::string Name;
  std::string OriginalName;
  int64_t Gender = 0;
  std::string KnownForDepartment;
  std::string ProfileURL;
  double Popularity = 0;
};

struct CastInfo : CreditInfo {
  std::string Character;
  int64_t Order = 0;
};

struct CrewInfo : CreditInfo {
  std::string Department;
  std::string Job;
};

// Cast and crew in TMDB's order.
struct CreditsInfo {
  std::vector<CastInfo> Cast;
  std::vector<CrewInfo> Crew;
};

util::Record<CreditInfo> DescribeRecord(util::TypeTag<CreditInfo>);
util::Record<CastInfo> DescribeRecord(util::TypeTag<CastInfo>);
util::Record<CrewInfo> DescribeRecord(util::TypeTag<CrewInfo>);
util::Record<CreditsInfo> DescribeRecord(util::TypeTag<CreditsInfo>);

}  // namespace mediameta::model
