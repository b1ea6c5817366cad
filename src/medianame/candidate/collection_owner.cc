/*
 * Trims candidates whose segment lies directly below a folder that matches the owner pattern: a
 * value that opens with the captured owner, followed by a year, keeps only what comes after both.
 * It edits the entries already in ctx.Candidates in place, so it has to run after they are made.
 */
#include "medianame/candidate/collection_owner.h"

#include <array>

#include "medianame/candidate/patterns.h"
#include "medianame/chars.h"
#include "medianame/rule_ids.h"

namespace medianame::candidate {

void RefineCollectionOwnerPrefixedCandidates(model::ParseContext& ctx) {
  const CandidatePatterns& p = Patterns();
  // Collected apart, because pushing to ctx.Candidates inside the loop could reallocate it and
  // leave c dangling.
  std::vector<model::TitleCandidate> added;
  const int segments = static_cast<int>(ctx.Segments.size());
  for (model::TitleCandidate& c : ctx.Candidates) {
    if (c.Segment <= 0 || c.Segment >= segments) continue;
    std::array<std::string_view, 1> owner;
    if (!p.collection_owner.Find(ctx.Segments[c.Segment - 1].Stem, owner)) continue;
    std::string_view value = Trim(c.Value);
    std::array<std::string_view, 2> year_rest;
    if (!value.starts_with(owner[0]) || !p.owner_year_rest.Find(value.substr(owner[0].size()), year_rest)) continue;
    // An owned copy: value and year_rest view c.Value, which is overwritten just below.
    std::string rest(Trim(year_rest[1]));
    if (rest.empty()) continue;
    c.Value = rest;
    c.Rule = rule_id::kCandidateCollectionOwnerPrefixTrimmed;
    std::array<std::string_view, 2> split;
    if (p.cjk_latin_split.Find(rest, split)) {
      std::string cjk(Trim(split[0]));
      std::string latin(Trim(split[1]));
      c.Value = cjk;
      added.push_back({latin, c.Source, "secondary", c.Score - 1, c.Segment, rule_id::kCandidateOwnerBilingualSplit});
      added.push_back(
          {cjk + " " + latin, c.Source, "secondary", c.Score - 2, c.Segment, rule_id::kCandidateOwnerBilingualSplit});
    }
    ctx.AddComposeReason(rule_id::kCandidateCollectionOwnerPrefixTrimmed, "合集归属人和连写年份从条目标题前缀中移除");
  }
  ctx.Candidates.insert(ctx.Candidates.end(), added.begin(), added.end());
}

}  // namespace medianame::candidate
