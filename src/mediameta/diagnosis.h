#pragma once

#include <string>
#include <vector>

#include "mediameta/metadata.h"
#include "util/json.h"
#include "util/json_record.h"

namespace mediameta {

// How the matching side sees a file before any TMDB request.
struct PreSearchDiagnosis {
  bool Parsed = false;
  std::string SearchStrategy;
  std::vector<std::string> Titles;
  ParseInfo Parse;
  SearchDecision PreSearch;
};

// A whole scrape of a file: the record ExtractByFile would give, and the
// scrape's error as text.
struct ScrapeDiagnosis {
  bool Parsed = false;
  std::string SearchStrategy;
  std::vector<std::string> Titles;
  ::mediameta::Metadata Metadata;
  std::string Error;
};

util::Record<PreSearchDiagnosis> DescribeRecord(util::TypeTag<PreSearchDiagnosis>);
util::Record<ScrapeDiagnosis> DescribeRecord(util::TypeTag<ScrapeDiagnosis>);

}  // namespace mediameta
