#pragma once

#include <cstdint>
#include <string>

#include "util/json.h"
#include "util/json_record.h"

namespace mediameta::model {

// The facts parsed from a file's path that the scraper works with.
struct ParseInfoCore {
  std::string Title;
  int64_t Year = 0;
  int64_t Season = 0;
  int64_t Episode = 0;
  std::string SpecialKind;
  std::string FileKey;
  std::string Resolution;
  std::string Quality;
  std::string Codec;
  std::string Audio;
  std::string Group;
  std::string Language;
  // The path names season 0 itself (Season is 0 then, as without a season),
  // so the episode is a special; not part of the JSON form.
  bool ExplicitSeasonZero = false;
};

util::Record<ParseInfoCore> DescribeRecord(util::TypeTag<ParseInfoCore>);

}  // namespace mediameta::model
