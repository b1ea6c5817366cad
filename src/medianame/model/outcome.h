#pragma once

#include <string>
#include <vector>

#include "medianame/model/title.h"
#include "medianame/result.h"

namespace medianame::model {

// A parse gathers its release facts in the record the result gives them.
using medianame::ReleaseInfo;

struct Warning {
  std::string Code;
  std::string Message;
};

// The decision's answer, refined by post-processing before it becomes the
// public result.
struct ParseOutcome {
  std::string MediaType = "unknown";
  std::vector<TitleCandidate> Candidates;
  std::vector<std::string> SearchTitles;
  int Year = 0;
  int Season = 0;
  int Episode = 0;
  int EpisodeEnd = 0;
  std::string EpisodeTitle;
  std::string SpecialKind;
  int SpecialNumber = 0;
  ReleaseInfo Release;
  double Confidence = 0.1;
  std::vector<Reason> Reasons;
  std::vector<Warning> Warnings;
};

}  // namespace medianame::model
