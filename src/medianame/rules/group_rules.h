#pragma once

#include <string_view>

#include "medianame/rule_ids.h"
#include "medianame/rules/registry.h"

namespace medianame::rules {

// Recognises the release group at the start of a segment that holds episode
// or special evidence (the fan-sub layout: group first).
class GroupPrefixRule : public Rule {
 public:
  void Apply(model::ParseContext& ctx) const override;
  std::string_view ID() const override { return rule_id::kReleaseGroupPrefix; }
};

// Recognises all-caps group words after the release tail of a segment (the
// scene layout: the group after the last release fact).
class GroupTailRule : public Rule {
 public:
  void Apply(model::ParseContext& ctx) const override;
  std::string_view ID() const override { return rule_id::kReleaseGroupTail; }
};

// A token of at least two parts of three or more bytes joined by "&" or "+".
bool IsCompoundGroup(std::string_view token);
// An all-caps series name directly followed by the episode marker or by more
// words in capitals.
bool LooksLikeLeadingAllCapsTitle(const model::Segment& seg);

}  // namespace medianame::rules
