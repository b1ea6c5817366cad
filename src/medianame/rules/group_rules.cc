#include "medianame/rules/group_rules.h"

#include <algorithm>
#include <array>
#include <string>

#include "medianame/brackets/blocks.h"
#include "medianame/brackets/content.h"
#include "medianame/chars.h"
#include "medianame/rule_ids.h"
#include "medianame/rules/episode_predicates.h"
#include "medianame/rules/patterns.h"
#include "medianame/rules/shared_tests.h"

namespace medianame::rules {

using model::EvidenceKind;

namespace {
namespace group_rules_cc {

bool SegmentHas(const model::ParseContext& ctx, int s, EvidenceKind kind) {
  for (const model::Evidence& ev : ctx.SegmentParses[s].Evidence) {
    if (ev.Kind == kind) return true;
  }
  return false;
}

// Release evidence other than a group's, starting before token t.
bool HasReleaseStartingBefore(const model::ParseContext& ctx, int s, int t) {
  for (const model::Evidence& ev : ctx.SegmentParses[s].Evidence) {
    if (ev.Kind == EvidenceKind::kRelease && ev.TokenStart < t && !ev.Value.starts_with("group:")) return true;
  }
  return false;
}

bool ValidSegment(const model::ParseContext& ctx, const model::Segment& seg) {
  return !seg.Tokens.empty() && seg.Index >= 0 && seg.Index < static_cast<int>(ctx.SegmentParses.size());
}

// "Site.[Group]_Title_-_01", "37 [Group] Title - 37": one word before the
// group's block, a title word after it. Returns how many tokens the word and
// the block cover, 0 when the segment has no such block.
int InnerGroupBlockEnd(const model::ParseContext& ctx, const model::Segment& seg, std::string* group) {
  const std::vector<model::Block>& blocks = ctx.SegmentBlocks(seg.Index);
  if (blocks.empty() || blocks[0].Open != "[" || !ctx.SegmentLeading(seg.Index).Blocks.empty()) return 0;
  const model::Block& b = blocks[0];
  const int n = static_cast<int>(seg.Tokens.size());
  // "Harbor - [03x11] - Storm": a block holding the episode is no group's.
  if (n < 3 || seg.Tokens[0].End > b.Start || seg.Tokens[1].Start < b.ContentStart || IsMasked(ctx, seg.Index, 1)) {
    return 0;
  }
  std::string_view content = Trim(b.Content);
  if (!ContainsLetter(content) || brackets::IsMetadataContent(content, {})) return 0;
  int end = 1;
  while (end < n && seg.Tokens[end].End <= b.End) ++end;
  if (end >= n || !ContainsLetter(seg.Tokens[end].Text) || IsMasked(ctx, seg.Index, end)) return 0;
  *group = std::string(content);
  return end;
}

// "[Grp1]_[Grp2]_Title": a second group's block right after the leading
// group's, before a title word outside the blocks. Returns the end of the
// tokens that the two blocks cover, or `end` when there is no such block.
int SecondGroupBlockEnd(const model::ParseContext& ctx, const model::Segment& seg, int end) {
  const std::vector<model::Block>& blocks = ctx.SegmentBlocks(seg.Index);
  if (blocks.size() < 2 || blocks[0].Open != "[" || blocks[1].Open != "[") return end;
  std::string_view gap = std::string_view(seg.Stem).substr(blocks[0].End, blocks[1].Start - blocks[0].End);
  if (gap != "_") return end;
  std::string_view content = Trim(blocks[1].Content);
  if (!ContainsLetter(content) || brackets::IsMetadataContent(content, {})) return end;
  const int n = static_cast<int>(seg.Tokens.size());
  int next = end;
  while (next < n && seg.Tokens[next].End <= blocks[1].End) ++next;
  if (next == end || next >= n || (blocks.size() > 2 && seg.Tokens[next].Start >= blocks[2].Start)) return end;
  if (!ContainsLetter(seg.Tokens[next].Text) || IsMasked(ctx, seg.Index, next)) return end;
  return next;
}

}  // namespace group_rules_cc
}  // namespace

bool IsCompoundGroup(std::string_view token) {
  if (FindAnyByte(token, "&+") == std::string_view::npos) return false;
  int parts = 0;
  size_t pos = 0;
  for (;;) {
    size_t next = FindAnyByte(token, "&+", pos);
    std::string_view part = token.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    if (!part.empty()) {
      if (ByteLength(Trim(part)) < 3) return false;
      ++parts;
    }
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  return parts >= 2;
}

bool LooksLikeLeadingAllCapsTitle(const model::Segment& seg) {
  if (seg.Tokens.size() < 2) return false;
  std::string_view second = Trim(seg.Tokens[1].Text);
  const RulePatterns& p = Patterns();
  // "THE.NIGHT.DESK.S01E03": the title goes on in capitals.
  const bool capitals_go_on = ContainsLatinLetter(second) && Upper(second) == second && !ContainsAsciiDigit(second);
  return capitals_go_on || p.season_episode.Test(second) || p.e_number.Test(second) || p.ep_number.Test(second);
}

void GroupPrefixRule::Apply(model::ParseContext& ctx) const {
  for (const model::Segment& seg : ctx.Segments) {
    if (!group_rules_cc::ValidSegment(ctx, seg)) continue;
    int s = seg.Index;
    bool episodic = group_rules_cc::SegmentHas(ctx, s, EvidenceKind::kEpisode) ||
                    group_rules_cc::SegmentHas(ctx, s, EvidenceKind::kEpisodeRange) ||
                    group_rules_cc::SegmentHas(ctx, s, EvidenceKind::kSpecial);
    const std::string& first = seg.Tokens[0].Text;
    if (IsRomanSequelToken(first)) continue;
    std::string inner;
    if (int end = episodic ? group_rules_cc::InnerGroupBlockEnd(ctx, seg, &inner) : 0; end > 0) {
      AddEvidence(ctx,
                  MakeEvidence(EvidenceKind::kRelease, "group:" + inner, 0, s, 0, 1, rule_id::kReleaseGroupPrefix));
      AddMask(ctx, s, 0, end, rule_id::kReleaseGroupPrefix);
      continue;
    }
    // A leading group block names the group whatever the segment holds; a
    // bare first word only in the episodic layout.
    const model::Leading& leading = ctx.SegmentLeading(s);
    std::string group = leading.Group;
    if (group.empty() && !episodic) continue;
    if (group.empty() && (brackets::IsKnownGroupName(first) || IsCompoundGroup(first))) group = first;
    if (group.empty() && IsAllCapsWord(first) && !LooksLikeLeadingAllCapsTitle(seg)) group = first;
    if (group.empty()) continue;
    AddEvidence(ctx, MakeEvidence(EvidenceKind::kRelease, "group:" + group, 0, s, 0, 1, rule_id::kReleaseGroupPrefix));
    const int end =
        leading.Blocks.empty() ? leading.TokenEnd : group_rules_cc::SecondGroupBlockEnd(ctx, seg, leading.TokenEnd);
    AddMask(ctx, s, 0, end, rule_id::kReleaseGroupPrefix);
  }
}

// "Title [Group] (1080p)": a square block of one word after the title, with
// only claimed tokens after it, names the group. The block's token, or -1.
int TrailingGroupBlockToken(const model::ParseContext& ctx, const model::Segment& seg) {
  const int n = static_cast<int>(seg.Tokens.size());
  int i = 0;
  for (const model::Block& b : ctx.SegmentBlocks(seg.Index)) {
    std::string_view content = Trim(b.Content);
    if (b.Open != "[" || content.empty() || content.find(' ') != std::string_view::npos) continue;
    while (i < n && seg.Tokens[i].Start < b.ContentStart) ++i;
    if (i == 0 || i + 1 >= n || seg.Tokens[i].End > b.ContentEnd || seg.Tokens[i + 1].Start < b.End) continue;
    if (content != Trim(seg.Tokens[i].Text) || !ContainsLatinLetter(content) || IsMasked(ctx, seg.Index, i) ||
        IsMasked(ctx, seg.Index, i - 1) || brackets::IsMetadataContent(content, {})) {
      continue;
    }
    bool claimed = true;
    for (int j = i + 1; j < n && claimed; ++j) claimed = IsMasked(ctx, seg.Index, j);
    if (claimed) return i;
  }
  return -1;
}

// "[DVDRip-ITA]Title [Group].avi": in a name that opens with a block of
// release words, a square block of one word, or of words joined by hyphens,
// that closes the name after the title names the group. Its first token and
// the end of its tokens, or {-1, 0}.
std::pair<int, int> ClosingGroupBlockTokens(const model::ParseContext& ctx, const model::Segment& seg) {
  const std::vector<model::Block>& blocks = ctx.SegmentBlocks(seg.Index);
  const model::Leading& leading = ctx.SegmentLeading(seg.Index);
  const int n = static_cast<int>(seg.Tokens.size());
  if (blocks.size() < 2 || leading.Blocks.empty() ||
      !ctx.SegmentParses[seg.Index].AnyEvidenceAt(
          0, [](const model::Evidence& ev) { return ev.Kind == EvidenceKind::kRelease; })) {
    return {-1, 0};
  }
  const model::Block& last = blocks.back();
  const std::string_view content = Trim(last.Content);
  if (last.Open != "[" || !Trim(std::string_view(seg.Stem).substr(last.End)).empty() || content.empty() ||
      content.find(' ') != std::string_view::npos || !ContainsLatinLetter(content) ||
      brackets::IsMetadataContent(content, {})) {
    return {-1, 0};
  }
  int first = n;
  while (first > 0 && seg.Tokens[first - 1].Start >= last.ContentStart) --first;
  if (first == n || first <= leading.TokenEnd || IsMasked(ctx, seg.Index, first - 1)) return {-1, 0};
  for (int j = first; j < n; ++j) {
    if (IsMasked(ctx, seg.Index, j) || (j > first && GapBefore(seg, j) != "-")) return {-1, 0};
  }
  return {first, n};
}

// "x264-FraMeSToR", "WEB-DL-playWEB": the scene group, written in any case,
// joined by a hyphen to the release word before it where it closes the
// name. Its token, or -1.
int HyphenatedGroupToken(const model::ParseContext& ctx, const model::Segment& seg) {
  const int last = static_cast<int>(seg.Tokens.size()) - 1;
  if (last < 1 || IsMasked(ctx, seg.Index, last) || GapBefore(seg, last) != "-") return -1;
  const std::string_view text = Trim(seg.Tokens[last].Text);
  if (text.size() < 2 || text.size() > 16 || !ContainsLatinLetter(text) || IsRomanSequelToken(text) ||
      !Trim(std::string_view(seg.Stem).substr(seg.Tokens[last].End)).empty()) {
    return -1;
  }
  // The release fact may span tokens of its own ("DD2.0-Group",
  // "H.264-Group"): it ends right before the group.
  const auto release_before = [last](const model::Evidence& ev) {
    return ev.Kind == EvidenceKind::kRelease && ev.TokenEnd == last && ev.Rule != rule_id::kReleaseLanguage &&
           ev.Rule != rule_id::kReleaseEdition;
  };
  for (int k = last - 1; k >= std::max(0, last - 3); --k) {
    if (ctx.SegmentParses[seg.Index].AnyEvidenceAt(k, release_before)) return last;
  }
  return -1;
}

void GroupTailRule::Apply(model::ParseContext& ctx) const {
  for (const model::Segment& seg : ctx.Segments) {
    if (!group_rules_cc::ValidSegment(ctx, seg) ||
        !group_rules_cc::SegmentHas(ctx, seg.Index, EvidenceKind::kRelease)) {
      continue;
    }
    int s = seg.Index;
    if (const int i = std::max(TrailingGroupBlockToken(ctx, seg), HyphenatedGroupToken(ctx, seg)); i > 0) {
      AddEvidence(ctx, MakeEvidence(EvidenceKind::kRelease, "group:" + seg.Tokens[i].Text, 0, s, i, i + 1,
                                    rule_id::kReleaseGroupTail));
      AddMask(ctx, s, i, i + 1, rule_id::kReleaseGroupTail);
      continue;
    }
    if (const auto [first, end] = ClosingGroupBlockTokens(ctx, seg); first > 0) {
      const std::string group(Trim(ctx.SegmentBlocks(s).back().Content));
      AddEvidence(ctx,
                  MakeEvidence(EvidenceKind::kRelease, "group:" + group, 0, s, first, end, rule_id::kReleaseGroupTail));
      AddMask(ctx, s, first, end, rule_id::kReleaseGroupTail);
      continue;
    }
    for (int i = static_cast<int>(seg.Tokens.size()) - 1; i >= 0; --i) {
      if (IsMasked(ctx, s, i)) continue;
      const std::string& text = seg.Tokens[i].Text;
      if (IsRomanSequelToken(text) || !IsAllCapsWord(text)) break;
      // A group word follows the release tail; an all-caps word with no
      // release fact before it belongs to the title.
      if (!group_rules_cc::HasReleaseStartingBefore(ctx, s, i)) break;
      AddEvidence(ctx,
                  MakeEvidence(EvidenceKind::kRelease, "group:" + text, 0, s, i, i + 1, rule_id::kReleaseGroupTail));
      AddMask(ctx, s, i, i + 1, rule_id::kReleaseGroupTail);
    }
  }
}

}  // namespace medianame::rules
