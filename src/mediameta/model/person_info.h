/*
 * Holds one person's details as plain values and declares the overload that gives them their JSON
 * keys.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/json_record.h"

namespace mediameta::model {

// One person as TMDB describes them in the request language.
struct PersonInfo {
  std::string TMDBID;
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

// Stays in PersonInfo's own namespace, so that an unqualified call with the tag finds it by
// argument-dependent lookup.
util::Record<PersonInfo> DescribeRecord(util::TypeTag<PersonInfo>);

}  // namespace mediameta::model
