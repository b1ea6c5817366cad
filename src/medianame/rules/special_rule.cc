/*
 * Turns tokens that name openings, endings, extras or course parts into special evidence and masks
 * each token so recorded. Apply fetches the word-class bits of a segment's tokens, and ApplyToken
 * uses them to pick at most one kind per token, running a pattern only where a number must be read
 * out. Extras are also weighed against the year and release evidence already in the context, so
 * whatever records that evidence has to run earlier.
 */
#include "medianame/rules/special_rule.h"

#include <array>
#include <string>

#include "medianame/brackets/blocks.h"
#include "medianame/chars.h"
#include "medianame/rule_ids.h"
#include "medianame/rules/episode_predicates.h"
#include "medianame/rules/episode_rule.h"
#include "medianame/rules/patterns.h"
#include "medianame/rules/release_rule.h"
#include "medianame/rules/word_classes.h"

namespace medianame::rules {
namespace {
namespace special_rule_cc {

using model::EvidenceKind;

void AddSpecial(model::ParseContext& ctx, int segment, int i, std::string value, int number,
                const rule_id::RuleRow& rule) {
  AddEvidence(ctx, MakeEvidence(EvidenceKind::kSpecial, std::move(value), number, segment, i, i + 1, rule));
}

bool NextToAmpersand(const model::Segment& seg, int i) {
  const int n = static_cast<int>(seg.Tokens.size());
  return (i >= 1 && Trim(seg.Tokens[i - 1].Text) == "&") || (i + 1 < n && Trim(seg.Tokens[i + 1].Text) == "&");
}

// The year, or a release fact, recorded at token j.
bool HasYearOrReleaseAt(const model::ParseContext& ctx, int s, int j) {
  return ctx.SegmentParses[s].AnyEvidenceAt(
      j, [](const model::Evidence& ev) { return ev.Kind == EvidenceKind::kYear || ev.Kind == EvidenceKind::kRelease; });
}

// "Menu for Two (2015)", "Bonus.Round.S01E02": a word of the extras before
// the year or an episode code, with no release fact before it and not in a
// block of its own, is a title word. The anime kinds (OVA, SP) stay kinds.
bool IsTitleWordBeforeYearOrCode(const model::ParseContext& ctx, const model::Segment& seg, int i, std::string_view t) {
  // The index check guards the SegmentParses look-ups below. Reading t[0] is fine because an empty
  // token has no class bits and never gets here.
  if (seg.Index < 0 || seg.Index >= static_cast<int>(ctx.SegmentParses.size()) ||
      static_cast<unsigned char>(t[0]) >= 0x80 || LowerIsOneOf(t, {"ova", "oad", "sp"})) {
    return false;
  }
  // A year or release fact further left means the title is already over, so the word keeps its
  // special meaning.
  for (int j = 0; j < i; ++j) {
    if (HasYearOrReleaseAt(ctx, seg.Index, j)) return false;
  }
  for (const model::Block& b : ctx.SegmentBlocks(seg.Index)) {
    if (Trim(b.Content) == t) return false;
  }
  std::array<std::string_view, 3> code;
  // "Bonus.Round.S01E02": from Bonus at 0 the scan passes Round and stops at the code at 2, so
  // Bonus is left to the title.
  for (int j = i + 1; j < static_cast<int>(seg.Tokens.size()); ++j) {
    if (ctx.SegmentParses[seg.Index].AnyEvidenceAt(
            j, [](const model::Evidence& ev) { return ev.Kind == EvidenceKind::kYear; }) ||
        ParseSeasonEpisode(Trim(seg.Tokens[j].Text), code)) {
      return true;
    }
  }
  return false;
}

void ApplyToken(model::ParseContext& ctx, const model::Segment& seg, int i, uint32_t word) {
  const RulePatterns& p = Patterns();
  const int s = seg.Index;
  std::string_view t = Trim(seg.Tokens[i].Text);
  std::array<std::string_view, 1> g;
  if ((word & kSpecialWordClasses) == 0) return;
  // The bit only saves pattern runs; the pattern is still needed to capture the number into g[0].
  if ((word & kOpeningEnding) && p.opening_ending.Find(t, g)) {
    bool numbered = !g[0].empty();
    // In a site name such as "op1.com" the token is part of the address; returning here leaves it
    // unmasked and tries no later kind.
    if (numbered && IsSiteDomainSuffixToken(seg.Tokens, i + 1)) return;
    // "OP & ED Lyrics" describes what the file holds besides its episode.
    if (!numbered && NextToAmpersand(seg, i)) return;
    int number = Atoi(g[0]);
    AddSpecial(ctx, s, i, Upper(t), number, rule_id::kSpecialOpEd);
    // "ED2" gives the special "ED2" and episode 2, while "ED0" gives the special alone.
    if (number > 0) AddEpisode(ctx, s, i, rule_id::kSpecialOpEdEpisode, number, 0);
    AddMask(ctx, s, i, i + 1, rule_id::kSpecialOpEd);
  } else if ((word & kNumberedSpecial) && p.numbered_special.Find(t, g)) {
    int number = Atoi(g[0]);
    AddSpecial(ctx, s, i, Upper(t), number, rule_id::kSpecialSerialKind);
    if (number > 0) AddEpisode(ctx, s, i, rule_id::kSpecialSerialEpisode, number, 0);
    AddMask(ctx, s, i, i + 1, rule_id::kSpecialSerialKind);
  } else if ((word & kExtraKind) && !IsTitleWordBeforeYearOrCode(ctx, seg, i, t)) {
    AddSpecial(ctx, s, i, std::string(t), 0, rule_id::kSpecialKind);
    AddMask(ctx, s, i, i + 1, rule_id::kSpecialKind);
  } else if (word & kCoursePart) {
    // The digits are not kept: "P3" yields "course_part" with number 0 and no episode.
    AddSpecial(ctx, s, i, "course_part", 0, rule_id::kSpecialCoursePart);
    AddMask(ctx, s, i, i + 1, rule_id::kSpecialCoursePart);
  }
}

}  // namespace special_rule_cc
}  // namespace

void SpecialRule::Apply(model::ParseContext& ctx) const {
  for (const model::Segment& seg : ctx.Segments) {
    // For a segment without a mirror this refers to a scratch list that the next call overwrites,
    // so it must not be kept beyond this pass.
    const std::vector<uint32_t>& classes = TokenWordClasses(ctx, seg);
    for (int i = 0; i < static_cast<int>(seg.Tokens.size()); ++i) special_rule_cc::ApplyToken(ctx, seg, i, classes[i]);
  }
}

}  // namespace medianame::rules
