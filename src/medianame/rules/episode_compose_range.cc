/*
 * Reads a file's episode number with the help of the episode range in its parent directory's name.
 * ApplyEpisodeRangeCompose gathers the file, its token count and the parent's bounds into one
 * scope, and stops there when the parent has no range. Three rules then try that scope in turn: a
 * file name that opens with a bare number, a number after a title, and a number written onto the
 * first token. What they accept goes through Record into the shared context as evidence, a mask
 * and a reason.
 */
#include <array>
#include <string>

#include "medianame/chars.h"
#include "medianame/rule_ids.h"
#include "medianame/rules/episode_compose.h"
#include "medianame/rules/episode_predicates.h"
#include "medianame/rules/episode_rule.h"
#include "medianame/rules/patterns.h"
#include "medianame/rules/shared_tests.h"

namespace medianame::rules {
namespace {
namespace episode_compose_range_cc {

// `file` is borrowed from the context's segments, so a scope must not outlive them.
struct RangeScope {
  const model::Segment* file = nullptr;
  int n = 0;
  RangeBounds bounds;
};

// The file and its parent's bounds; false when the parent has none.
bool MakeRangeScope(const model::ParseContext& ctx, RangeScope* scope) {
  if (ctx.Segments.empty()) return false;
  scope->file = &FileSegment(ctx);
  const model::Segment* parent = nullptr;
  if (!ImmediateParentSegment(ctx, *scope->file, &parent)) return false;
  scope->bounds = ParentRangeBounds(*parent);
  scope->n = static_cast<int>(scope->file->Tokens.size());
  return scope->bounds.Ok;
}

// The end of 0 is below every `n` the rules pass, so AddEpisode adds a single episode and no
// range; it also masks the token.
void Record(model::ParseContext& ctx, const model::Segment& file, int token, const rule_id::RuleRow& rule, int n,
            std::string_view message) {
  AddEpisode(ctx, file.Index, token, rule, n, 0);
  ctx.AddComposeReason(rule, message);
}

void AddRangeParentBareNumericFileEpisode(model::ParseContext& ctx, const RangeScope& s) {
  if (s.n < 1) return;
  std::string_view t = Trim(s.file->Tokens[0].Text);
  if (BareNumberDigits(t).empty() || IsClaimedOutsideEpisodes(ctx, s.file->Index, 0)) return;
  if (s.n > 1 && !HasOnlyReleaseOrSiteNoiseTail(ctx, *s.file, 1)) return;
  int n = BareNumberValue(t);
  // With a parent of 01-12, 5 passes and 13 does not. Zero is refused even when the range starts
  // at 0.
  if (n == 0 || n < s.bounds.First || n > s.bounds.Last) return;
  if (IsReasonableYear(t, ctx.CurrentYear) && !HasSeasonContext(ctx, s.file->Index)) return;
  Record(ctx, *s.file, 0, rule_id::kEpisodeRangeParentBareFile, n, "文件裸数字与父目录范围边界组合为剧集");
}

void AddRangeParentTitleNumberEpisode(model::ParseContext& ctx, const RangeScope& s) {
  if (s.n < 2) return;
  const int f = s.file->Index;
  for (int j = 1; j < s.n; ++j) {
    std::string_view t = Trim(s.file->Tokens[j].Text);
    if (!IsFreeComposeBareNumber(ctx, *s.file, j)) continue;
    int n = BareNumberValue(t);
    // Only the upper bound counts here: under 13-24, a 5 passes and a 25 does not.
    if (n == 0 || n > s.bounds.Last) continue;
    if (!HasTitleBefore(*s.file, j) || HasReleaseBefore(ctx, f, j) || HasYearAfter(ctx, f, j)) continue;
    if (HasAdjacentNumericToken(*s.file, j, ctx.CurrentYear) || HasTitleBeforeRelease(ctx, *s.file, j)) continue;
    if (j + 1 < s.n && !HasOnlyReleaseOrSiteNoiseTail(ctx, *s.file, j + 1)) continue;
    Record(ctx, *s.file, j, rule_id::kEpisodeRangeParentTitleNumber, n, "文件标题后缀数字与父目录范围边界组合为剧集");
    return;
  }
}

void AddRangeParentSuffixNumberEpisode(model::ParseContext& ctx, const RangeScope& s) {
  if (s.n < 1) return;
  std::array<std::string_view, 2> g;
  if (!Patterns().title_trailing_number.Find(Trim(s.file->Tokens[0].Text), g)) return;
  std::string_view title = Trim(g[0]);
  int b = Atoi(g[1]);
  if (b == 0 || IsReasonableYear(g[1], ctx.CurrentYear) || !LooksLikeEpisodeTitle(title, ctx.CurrentYear)) return;
  constexpr const rule_id::RuleRow& kRule = rule_id::kEpisodeRangeParentSuffixNumber;
  constexpr std::string_view kMessage = "文件首 token 尾号与父目录范围边界组合为剧集";
  if (s.n > 1) {
    std::string_view next = Trim(s.file->Tokens[1].Text);
    int d = BareNumberValue(next);
    // A larger bare number after the title's own wins: under 01-12, a first token ending in 2 and
    // then 05 give episode 5 at token 1. If 13 follows instead, the 2 is taken.
    if (!BareNumberDigits(next).empty() && b < d && d <= s.bounds.Last) {
      Record(ctx, *s.file, 1, kRule, d, kMessage);
      return;
    }
  }
  if (b <= s.bounds.Last) Record(ctx, *s.file, 0, kRule, b, kMessage);
}

}  // namespace episode_compose_range_cc
}  // namespace

RangePack ParseParentTitleRangePack(const model::Segment& parent, int year) {
  std::array<std::string_view, 3> g;
  if (!Patterns().title_range_pack.Find(Trim(parent.Stem), g)) return {};
  RangePack pack{std::string(Trim(g[0])), Atoi(g[1]), Atoi(g[2]), true};
  // Equal ends pass, so 5-5 is a pack of one; 12-1 is not.
  if (!LooksLikeEpisodeTitle(pack.Title, year) || pack.First == 0 || pack.Last == 0 || pack.Last < pack.First)
    return {};
  return pack;
}

// The whole stem is tried first, then the leftmost pair of neighbouring tokens joined by a hyphen,
// such as 01 and 12. The bounds are not checked for order.
RangeBounds ParentRangeBounds(const model::Segment& parent) {
  const RulePatterns& p = Patterns();
  std::array<std::string_view, 2> g;
  if (p.episode_range.Find(Trim(parent.Stem), g)) return RangeBounds{Atoi(g[0]), Atoi(g[1]), true};
  for (int i = 1; i < static_cast<int>(parent.Tokens.size()); ++i) {
    const std::string_view first = BareNumberDigits(Trim(parent.Tokens[i - 1].Text));
    std::array<std::string_view, 1> last;
    if (first.empty()) continue;
    if (!p.range_end.Find(Trim(parent.Tokens[i].Text), last) || !HasHyphenBeforeToken(parent, i)) continue;
    int end = Atoi(last[0]);
    if (end <= 0) continue;
    return RangeBounds{Atoi(first), end, true};
  }
  return {};
}

// A rule that records does not stop the next, so one file can gain evidence from several.
void ApplyEpisodeRangeCompose(model::ParseContext& ctx) {
  episode_compose_range_cc::RangeScope s;
  if (!episode_compose_range_cc::MakeRangeScope(ctx, &s)) return;
  episode_compose_range_cc::AddRangeParentBareNumericFileEpisode(ctx, s);
  episode_compose_range_cc::AddRangeParentTitleNumberEpisode(ctx, s);
  episode_compose_range_cc::AddRangeParentSuffixNumberEpisode(ctx, s);
}

}  // namespace medianame::rules
