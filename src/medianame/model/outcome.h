#pragma once

#include <string>
#include <vector>

#include "medianame/model/title.h"

namespace medianame::model {

// Release facts of a parse; the first value of each kind wins, the lists hold
// each value once regardless of case.
struct ReleaseInfo {
  std::string Resolution;
  std::string Source;
  std::string Codec;
  std::string Audio;
  std::string Group;
  std::string Container;
  std::vector<std::string> Languages;
  std::vector<std::string> Editions;
};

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
