/*
 * Runs the rules of a parse one after another over a shared context and supplies the helpers
 * through which they record findings. Each finding goes into a context-wide list and is then
 * passed to the context's own record call, which keeps the per-segment mirror in step. Pushing to
 * the lists directly would leave that mirror stale for later rules.
 */
#include "medianame/rules/registry.h"

#include <utility>

#include "medianame/rules/episode_rule.h"
#include "medianame/rules/group_rules.h"
#include "medianame/rules/release_rule.h"
#include "medianame/rules/special_rule.h"

namespace medianame::rules {

void Registry::Apply(model::ParseContext& ctx) const {
  for (const auto& rule : rules_) rule->Apply(ctx);
}

Registry DefaultRegistry(std::vector<std::string> noise_words) {
  std::vector<std::unique_ptr<Rule>> rules;
  // Goes first so that its masks, such as the one over both tokens of "H.264", are in place before
  // the episode rule runs.
  rules.push_back(std::make_unique<ReleaseRule>(std::move(noise_words)));
  rules.push_back(std::make_unique<SpecialRule>());
  rules.push_back(std::make_unique<EpisodeRule>());
  rules.push_back(std::make_unique<GroupPrefixRule>());
  rules.push_back(std::make_unique<GroupTailRule>());
  return Registry(std::move(rules));
}

void AddEvidence(model::ParseContext& ctx, model::Evidence ev) {
  ctx.Evidence.push_back(std::move(ev));
  // ev has been moved from by now, so the stored element is the one to record.
  ctx.RecordEvidence(ctx.Evidence.back());
}

void AddMask(model::ParseContext& ctx, int segment, int start, int end, std::string_view rule) {
  ctx.Masks.push_back(model::Mask{segment, start, end, rule});
  ctx.RecordMask(ctx.Masks.back());
}

bool IsMaskedWithoutMirror(const model::ParseContext& ctx, int segment, int token) {
  for (const model::Mask& m : ctx.Masks) {
    // End is exclusive: a mask from 3 to 5 covers tokens 3 and 4.
    if (m.Segment == segment && m.Start <= token && token < m.End) return true;
  }
  return false;
}

model::Evidence MakeEvidence(model::EvidenceKind kind, std::string value, int int_value, int segment, int start,
                             int end, std::string_view rule, int strength) {
  // No traits are given here, so the record keeps their default.
  return model::Evidence{kind, std::move(value), int_value, segment, start, end, rule, strength};
}

model::Evidence MakeEvidence(model::EvidenceKind kind, std::string value, int int_value, int segment, int start,
                             int end, const rule_id::RuleRow& rule) {
  return model::Evidence{kind, std::move(value), int_value, segment, start, end, rule.id, rule.strength, rule.traits};
}

}  // namespace medianame::rules
