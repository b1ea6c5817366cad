/*
 * Builds the pattern set shared by the title stages; ranking_collection is assembled in the
 * constructor because it includes kRatingSiteName, which is read as pattern text.
 */
#include "medianame/candidate/patterns.h"

#include <string>

#include "medianame/wordlists.h"

namespace medianame::candidate {
namespace {
namespace patterns_cc {

std::string RankingCollectionPattern() {
  return "(?i)(?:评分|top\\s*\\d+|" + std::string(kRatingSiteName) + ").*(?:合集|电影|剧集)";
}

}  // namespace patterns_cc
}  // namespace

CandidatePatterns::CandidatePatterns() : ranking_collection(patterns_cc::RankingCollectionPattern()) {}

const CandidatePatterns& Patterns() {
  // Never deleted, so references stay valid until the process ends.
  static const CandidatePatterns* patterns = new CandidatePatterns;
  return *patterns;
}

}  // namespace medianame::candidate
