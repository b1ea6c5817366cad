#pragma once

#include <string>
#include <string_view>

namespace medianame::model {

// What a rule found in a token span.
enum class EvidenceKind { kSeason, kEpisode, kEpisodeRange, kYear, kRelease, kNoise, kSpecial };

// The serialised name: "season", "episode", "episode_range", ...
std::string_view EvidenceKindName(EvidenceKind kind);

// One finding of a rule over the half-open token span [TokenStart, TokenEnd)
// of one segment; Strength runs from 0 to 100.
struct Evidence {
  EvidenceKind Kind = EvidenceKind::kNoise;
  std::string Value;
  int IntValue = 0;
  int Segment = 0;
  int TokenStart = 0;
  int TokenEnd = 0;
  // Rule names are static strings: the rules' own constants.
  std::string_view Rule;
  int Strength = 0;
  // The traits of the rule's row (rule_id::RuleTrait bits), which later
  // stages read; none for a rule without a row.
  unsigned Traits = 0;
};

// A token range [Start, End) of one segment claimed by a rule step, so that
// later rules and the title builder skip it.
struct Mask {
  int Segment = 0;
  int Start = 0;
  int End = 0;
  std::string_view Rule;
};

}  // namespace medianame::model
