#pragma once

#include <string>
#include <vector>

#include "medianame/model/parse_context.h"

namespace medianame {

// One path segment of a parse with the evidence, masks, title runs,
// candidates and rule names recorded for it.
struct TraceSegment {
  int Index = 0;
  std::string Raw;
  std::string Stem;
  bool IsFile = false;
  std::vector<model::Token> Tokens;
  std::vector<model::Evidence> Evidence;
  std::vector<model::Mask> Masks;
  std::vector<model::TitleRun> TitleRuns;
  std::vector<model::TitleCandidate> Candidates;
  std::vector<std::string> MatchedRules;
};

// The working record of one parse, for inspection: the candidates as built,
// before cleaning and ranking.
struct Trace {
  std::string Input;
  std::vector<TraceSegment> Segments;
  std::vector<model::Evidence> Evidence;
  std::vector<model::Mask> Masks;
  std::vector<model::TitleCandidate> Candidates;
  std::vector<model::Reason> ComposeReasons;
  std::vector<model::Reason> DecisionReasons;
};

Trace FromTrace(const model::ParseContext& ctx);

}  // namespace medianame
