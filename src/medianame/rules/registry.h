#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "medianame/model/parse_context.h"
#include "medianame/rule_ids.h"

namespace medianame::rules {

// One evidence rule: Apply adds evidence and masks to the context and never
// fails; ID is the rule's dotted name.
class Rule {
 public:
  virtual ~Rule() = default;
  virtual void Apply(model::ParseContext& ctx) const = 0;
  virtual std::string_view ID() const = 0;
};

// The rules of a parse in their fixed order; each sees what the rules before
// it recorded.
class Registry {
 public:
  explicit Registry(std::vector<std::unique_ptr<Rule>> rules) : rules_(std::move(rules)) {}
  void Apply(model::ParseContext& ctx) const;
  const std::vector<std::unique_ptr<Rule>>& rules() const { return rules_; }

 private:
  std::vector<std::unique_ptr<Rule>> rules_;
};

// Release, special, episode, group-prefix and group-tail rules, in that order.
Registry DefaultRegistry(std::vector<std::string> noise_words);

// Appends to the context-wide list and to the segment's mirror.
void AddEvidence(model::ParseContext& ctx, model::Evidence ev);
void AddMask(model::ParseContext& ctx, int segment, int start, int end, std::string_view rule);
// IsMasked for a segment without a mirror: a scan of the context's masks.
bool IsMaskedWithoutMirror(const model::ParseContext& ctx, int segment, int token);
// A mask covers the token of the segment.
inline bool IsMasked(const model::ParseContext& ctx, int segment, int token) {
  if (segment < 0 || segment >= static_cast<int>(ctx.SegmentParses.size())) {
    return IsMaskedWithoutMirror(ctx, segment, token);
  }
  const std::vector<bool>& masked = ctx.SegmentParses[segment].Masked;
  return token >= 0 && token < static_cast<int>(masked.size()) && masked[token];
}

// Builds an evidence record over [start, end) of a segment, with the
// strength given or the strength and traits of the rule's row.
model::Evidence MakeEvidence(model::EvidenceKind kind, std::string value, int int_value, int segment, int start,
                             int end, std::string_view rule, int strength);
model::Evidence MakeEvidence(model::EvidenceKind kind, std::string value, int int_value, int segment, int start,
                             int end, const rule_id::RuleRow& rule);

}  // namespace medianame::rules
