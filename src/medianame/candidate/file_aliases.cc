/*
 * Adds secondary titles for a file to ctx.Candidates. Both append functions read evidence already
 * stored for the file's segment and drop an alias that equals the current primary title, so the
 * evidence and the primary candidate must be in place before they run. They pass nothing to each
 * other, and neither changes a candidate that is already there.
 */
#include "medianame/candidate/file_aliases.h"

#include <array>
#include <set>

#include "medianame/candidate/compose_refine.h"
#include "medianame/candidate/patterns.h"
#include "medianame/candidate/title_tokens.h"
#include "medianame/candidate/weak_title.h"
#include "medianame/chars.h"
#include "medianame/rule_ids.h"

namespace medianame::candidate {

using model::EvidenceKind;

namespace {
namespace file_aliases_cc {

// Matches on the evidence's first token only. The segment index is used unchecked, so the caller
// must pass one that SegmentParses holds.
bool HasYearEvidenceAt(const model::ParseContext& ctx, int segment, int token) {
  for (const model::Evidence& ev : ctx.SegmentParses[segment].Evidence) {
    if (ev.Kind == EvidenceKind::kYear && ev.TokenStart == token) return true;
  }
  return false;
}

bool LooksLikeBilingualNumericMovieAliasContext(const model::ParseContext& ctx, const model::Segment& file) {
  if (file.Tokens.size() <= 2) return false;
  std::string_view first = Trim(file.Tokens[0].Text);
  // The year evidence has to sit on token 1, which leaves the four digits of token 0 free to be a
  // title; the release tail is tested from token 2.
  if (!Patterns().four_digit.Test(first) || !HasYearEvidenceAt(ctx, file.Index, 1) ||
      !LooksLikeMaskedReleaseTailFrom(ctx, 2, file)) {
    return false;
  }
  const int prev = file.Index - 1;
  // Only the segment directly before the file is asked. A file at index 0 has no parent and fails
  // here.
  if (prev < 0 || prev >= static_cast<int>(ctx.Segments.size())) return false;
  const model::Segment& parent = ctx.Segments[prev];
  return parent.Tokens.size() > 2 && ContainsCJKChar(Trim(parent.Tokens[0].Text)) &&
         Trim(parent.Tokens[1].Text) == first && HasYearEvidenceAt(ctx, prev, 2);
}

}  // namespace file_aliases_cc
}  // namespace

std::string_view ComposeEpisodeRule(const model::ParseContext& ctx, const model::Segment& seg) {
  std::string_view rule;
  int best = -1;
  for (const model::Evidence& ev : ctx.SegmentParses[seg.Index].Evidence) {
    if (ev.Kind != EvidenceKind::kEpisode || ev.Strength < 0 || !(ev.Traits & rule_id::kComposesEpisode)) {
      continue;
    }
    // The strict comparison keeps the first of equally strong entries, and starting at -1 lets a
    // strength of 0 win.
    if (ev.Strength > best) {
      best = ev.Strength;
      rule = ev.Rule;
    }
  }
  return rule;
}

std::string RawTokenRange(const model::Segment& seg, int from, int to) {
  // Bounds outside the token list are clamped, and a range with from at or past to gives "".
  from = std::max(from, 0);
  to = std::min(to, static_cast<int>(seg.Tokens.size()));
  std::string out;
  for (int i = from; i < to; ++i) {
    std::string_view t = Trim(seg.Tokens[i].Text);
    if (t.empty()) continue;
    if (!out.empty()) out.push_back(' ');
    out.append(t);
  }
  return out;
}

void AppendLeadingYearNumericFileAlias(model::ParseContext& ctx, const model::Segment& file) {
  if (!file.IsFile || file.Tokens.empty() || !file_aliases_cc::LooksLikeBilingualNumericMovieAliasContext(ctx, file)) {
    return;
  }
  std::string alias(Trim(file.Tokens[0].Text));
  if (alias.empty() || alias == CurrentPrimaryCandidateTitle(ctx, file.Index)) return;
  ctx.Candidates.push_back({alias, "file", "secondary", 78, file.Index, rule_id::kCandidateLeadingYearNumericAlias});
}

void AppendComposeEpisodeFileAliases(model::ParseContext& ctx, const model::Segment& file) {
  // A stronger composing rule on the same file hides this one, and then no alias is added.
  if (!file.IsFile || ComposeEpisodeRule(ctx, file) != rule_id::kEpisodeNearestSeriesTrailingNumber) return;
  std::string alias = RawTokenRange(file, 0, static_cast<int>(file.Tokens.size()));
  if (alias.empty() || alias == CurrentPrimaryCandidateTitle(ctx, file.Index)) return;
  ctx.Candidates.push_back({alias, "file", "secondary", 58, file.Index, rule_id::kCandidateComposeEpisodeFileAlias});
}

}  // namespace medianame::candidate
