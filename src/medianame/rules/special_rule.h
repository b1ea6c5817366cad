#pragma once

#include <string_view>

#include "medianame/rule_ids.h"
#include "medianame/rules/registry.h"

namespace medianame::rules {

// Marks tokens that say the file is no ordinary episode or film: openings and
// endings, OVA/OAD/SP releases, extras and course parts. Specials with a
// number also yield an episode.
class SpecialRule : public Rule {
 public:
  void Apply(model::ParseContext& ctx) const override;
  std::string_view ID() const override { return rule_id::kSpecialTokens; }
};

}  // namespace medianame::rules
