#include "medianame/rules/release_rule.h"

#include <algorithm>
#include <array>
#include <string>

#include "medianame/brackets/blocks.h"
#include "medianame/brackets/content.h"
#include "medianame/chars.h"
#include "medianame/packtail/packtail.h"
#include "medianame/rules/patterns.h"
#include "medianame/rules/shared_tests.h"
#include "medianame/rules/word_classes.h"

namespace medianame::rules {
namespace {

using model::EvidenceKind;

std::string_view Gap(const model::Segment& seg, int left, int right) {
  int from = seg.Tokens[left].End;
  int to = seg.Tokens[right].Start;
  if (from > to || to > static_cast<int>(seg.Stem.size())) return {};
  return std::string_view(seg.Stem).substr(from, to - from);
}

bool WholeNumberIn(std::string_view text, int lo, int hi) {
  int v = 0;
  return ParseWhole(text, &v) && v >= lo && v <= hi;
}

// The block whose whole content is token i, or none.
const brackets::Block* BlockHolding(const model::Segment& seg, const std::vector<brackets::Block>& blocks, int i) {
  for (const brackets::Block& b : blocks) {
    if (seg.Tokens[i].Start < b.ContentStart || seg.Tokens[i].End > b.ContentEnd) continue;
    const bool alone = Trim(std::string_view(seg.Stem).substr(b.ContentStart, b.ContentEnd - b.ContentStart)) ==
                       Trim(seg.Tokens[i].Text);
    return alone ? &b : nullptr;
  }
  return nullptr;
}

bool AloneInBlock(const model::Segment& seg, const std::vector<brackets::Block>& blocks, int i) {
  return BlockHolding(seg, blocks, i) != nullptr;
}

// "(2005)": token i alone in round brackets.
bool AloneInParentheses(const model::Segment& seg, const std::vector<brackets::Block>& blocks, int i) {
  const brackets::Block* b = BlockHolding(seg, blocks, i);
  return b != nullptr && (b->Open == "(" || b->Open == "（");
}

// "Orbit 1999 (1975)/Orbit 1999 S01E01": a folder above opens with the same
// words and kept the number as a title word.
bool IsTitleYearOfFolderAbove(const model::ParseContext& ctx, const model::Segment& seg, int i) {
  for (const model::Segment& above : ctx.Segments) {
    if (above.Index >= seg.Index) break;
    if (static_cast<int>(above.Tokens.size()) <= i || IsMasked(ctx, above.Index, i)) continue;
    bool same = true;
    for (int j = 0; j <= i && same; ++j) same = Lower(above.Tokens[j].Text) == Lower(seg.Tokens[j].Text);
    if (same) return true;
  }
  return false;
}

bool IsAmbiguousTitleYear(const model::ParseContext& ctx, const model::Segment& seg,
                          const std::vector<brackets::Block>& blocks, int i) {
  // "Die.Klasse.von.1999.1990" and "Summer of 1969 (2005)": of two years in a
  // row after a title, the first ends the title.
  if (i > 0 && i + 1 < static_cast<int>(seg.Tokens.size()) &&
      IsReasonableYear(seg.Tokens[i + 1].Text, ctx.CurrentYear)) {
    const std::string_view gap = Gap(seg, i, i + 1);
    if (gap == "." || gap == " " || (Trim(gap) == "(" && AloneInParentheses(seg, blocks, i + 1))) return true;
  }
  if (i > 0 && IsTitleYearOfFolderAbove(ctx, seg, i)) return true;
  if (i != 0) return false;
  for (size_t j = 1; j < seg.Tokens.size(); ++j) {
    if (IsReasonableYear(seg.Tokens[j].Text, ctx.CurrentYear)) return true;
  }
  return false;
}

// "2013-04-11": an air date, whose year is not the release's. The month and
// the day are two tokens or one that the tokenizer joined as a range. The
// end of the date's tokens, or 0 when token i opens none.
int AirDateEnd(const model::Segment& seg, int i) {
  const int n = static_cast<int>(seg.Tokens.size());
  if (i + 1 >= n || Gap(seg, i, i + 1) != "-") return 0;
  std::string_view month = seg.Tokens[i + 1].Text;
  std::string_view day;
  int end = i + 2;
  if (month.size() == 5 && month[2] == '-') {
    day = month.substr(3);
    month = month.substr(0, 2);
  } else if (i + 2 < n && Gap(seg, i + 1, i + 2) == "-") {
    day = seg.Tokens[i + 2].Text;
    end = i + 3;
  }
  const bool date = IsAsciiNumber(month, 2, 2) && WholeNumberIn(month, 1, 12) && IsAsciiNumber(day, 2, 2) &&
                    WholeNumberIn(day, 1, 31);
  return date ? end : 0;
}

// The word classes of a release fact, and of one that may end a release tail.
constexpr uint32_t kReleaseFactWords = kResolutionWord | kSourceWord | kCodecWord | kAudioWord;
constexpr uint32_t kReleaseTailWords = kReleaseFactWords | kContainerWord;

bool IsPackToken(const model::Segment& seg, const std::vector<uint32_t>& classes, int i, std::string_view t,
                 packtail::Match* match) {
  int n = static_cast<int>(seg.Tokens.size());
  if (seg.IsFile) {
    if (i < n - 2) return false;
    *match = packtail::MatchToken(t);
    return match->Found;
  }
  *match = packtail::MatchDirectoryToken(t);
  if (!match->Found) return false;
  for (int j = i + 1; j < n; ++j) {
    std::string_view later = Trim(seg.Tokens[j].Text);
    if (!(classes[j] & kReleaseFactWords) && !packtail::MatchDirectoryToken(later).Found) return false;
  }
  return true;
}

bool InBlock(const model::Segment& seg, const std::vector<brackets::Block>& blocks, int i) {
  for (const brackets::Block& b : blocks) {
    if (seg.Tokens[i].Start >= b.ContentStart && seg.Tokens[i].End <= b.ContentEnd) return true;
  }
  return false;
}

// "Night Ferry (1997) - Group 2019": after a year in round brackets, a year
// outside brackets is not the film's.
bool FollowsParenthesizedYear(const model::ParseContext& ctx, const model::Segment& seg,
                              const std::vector<brackets::Block>& blocks, int i) {
  if (InBlock(seg, blocks, i)) return false;
  for (int j = 0; j < i; ++j) {
    if (IsReasonableYear(seg.Tokens[j].Text, ctx.CurrentYear) && AloneInParentheses(seg, blocks, j)) return true;
  }
  return false;
}

// "Title - MOVIE [tags]": the word after a spaced hyphen, with only blocks
// after it, marks the release as the series' film.
bool IsMovieMark(const model::Segment& seg, const std::vector<brackets::Block>& blocks, int i) {
  if (i < 2 || InBlock(seg, blocks, i) || Trim(Gap(seg, i - 1, i)) != "-" || Gap(seg, i - 1, i).size() < 3) {
    return false;
  }
  for (int j = i + 1; j < static_cast<int>(seg.Tokens.size()); ++j) {
    if (!InBlock(seg, blocks, j)) return false;
  }
  return true;
}

bool HasReleaseAt(const model::ParseContext& ctx, int s, int t) {
  return ctx.SegmentParses[s].AnyEvidenceAt(
      t, [](const model::Evidence& ev) { return ev.Kind == EvidenceKind::kRelease; });
}

bool HasReleaseEvidenceBefore(const model::ParseContext& ctx, int s, int t) {
  for (int j = 0; j < t; ++j) {
    if (HasReleaseAt(ctx, s, j)) return true;
  }
  return false;
}

// A language word of a release tail: in a bracket, after a release fact, or
// before one ("GERMAN.AC3D"); "The Italian Job" keeps its word, and so does
// "The.Lost.German.2006.GERMAN", whose release language follows the year.
bool IsTailLanguageWord(const model::ParseContext& ctx, const model::Segment& seg,
                        const std::vector<brackets::Block>& blocks, const std::vector<uint32_t>& classes, int i) {
  if (!(classes[i] & kTailLanguageWord)) return false;
  if (InBlock(seg, blocks, i) || HasReleaseEvidenceBefore(ctx, seg.Index, i)) return true;
  const int n = static_cast<int>(seg.Tokens.size());
  for (int j = i + 1; j < n; ++j) {
    if (classes[j] & kReleaseTailWords) return true;
    if (!IsReasonableYear(seg.Tokens[j].Text, ctx.CurrentYear)) continue;
    for (int k = j + 1; k < n; ++k) {
      if (classes[k] & kTailLanguageWord) return false;
    }
  }
  return false;
}

// "max" names the streaming source only after "hbo" or another release fact.
bool IsMaxSource(const model::ParseContext& ctx, const model::Segment& seg, int i, std::string_view lt) {
  if (lt != "max" || i == 0) return false;
  return LowerIsOneOf(Trim(seg.Tokens[i - 1].Text), {"hbo"}) || HasReleaseAt(ctx, seg.Index, i - 1);
}

// A score ends the stem or stands before a Han word, a release word or a
// year; "Show.2.5.Title" holds no score.
bool ScoreEndsWell(const model::ParseContext& ctx, const model::Segment& seg, const std::vector<uint32_t>& classes,
                   int after) {
  if (after >= static_cast<int>(seg.Tokens.size())) return true;
  std::string_view next = Trim(seg.Tokens[after].Text);
  return ContainsHan(next) || (classes[after] & kReleaseTailWords) || IsReasonableYear(next, ctx.CurrentYear);
}

bool ContainsWww(std::string_view text) { return LowerContains(Trim(text), "www"); }

bool IsDomainMiddleToken(const model::Segment& seg, int i) {
  int n = static_cast<int>(seg.Tokens.size());
  if (i <= 0 || i >= n - 1) return false;
  return ContainsWww(seg.Tokens[i - 1].Text) && IsSiteDomainSuffixToken(seg.Tokens, i + 1);
}

// "www.some-site.net.au - Title": the words of a site address joined to its
// "www" by dots and hyphens, when the address ends in a domain suffix or a
// country code. Returns the end of the address, or i + 1 when none follows.
int SiteAddressEnd(const model::Segment& seg, int i) {
  const int n = static_cast<int>(seg.Tokens.size());
  int end = i + 1;
  while (end < n && (Gap(seg, end - 1, end) == "." || Gap(seg, end - 1, end) == "-")) ++end;
  if (end < i + 3 || end == n) return i + 1;
  std::string_view last = Trim(seg.Tokens[end - 1].Text);
  const bool country = last.size() == 2 && IsAsciiLetter(last[0]) && IsAsciiLetter(last[1]);
  return country || IsSiteDomainSuffixToken(seg.Tokens, end - 1) ? end : i + 1;
}

void AddUpperCaseTagBeforeSite(model::ParseContext& ctx, const model::Segment& seg, int i) {
  if (i < 1 || IsMasked(ctx, seg.Index, i - 1)) return;
  std::string_view prev = Trim(seg.Tokens[i - 1].Text);
  if (ByteLength(prev) < 2 || ByteLength(prev) > 8 || Upper(prev) != prev || !ContainsLatinLetter(prev)) return;
  for (int j = 0; j < i - 1; ++j) {
    if (ContainsHan(seg.Tokens[j].Text)) {
      AddSupplementalMask(ctx, seg.Index, i - 1, i, "supplemental.before_release_tag");
      return;
    }
  }
}

void AddBetweenTitleAndScore(model::ParseContext& ctx, const model::Segment& seg, int s) {
  int last_latin = -1;
  int first_latin = -1;
  for (int j = 0; j < s; ++j) {
    if (ContainsLatinLetter(seg.Tokens[j].Text)) {
      last_latin = j;
      if (first_latin < 0) first_latin = j;
    }
  }
  if (last_latin < 0) return;
  bool han_before = false;
  for (int j = 0; j <= first_latin; ++j) han_before = han_before || ContainsHan(seg.Tokens[j].Text);
  if (!han_before || last_latin + 1 >= s) return;
  for (int j = last_latin + 1; j < s; ++j) {
    if (IsMasked(ctx, seg.Index, j) || !ContainsHan(seg.Tokens[j].Text)) return;
  }
  AddSupplementalMask(ctx, seg.Index, last_latin + 1, s, "supplemental.between_title_and_score");
}

void AddAfterScore(model::ParseContext& ctx, const model::Segment& seg, int e) {
  int n = static_cast<int>(seg.Tokens.size());
  int a = n;
  for (const model::Evidence& ev : ctx.SegmentParses[seg.Index].Evidence) {
    bool kind =
        ev.Kind == EvidenceKind::kYear || ev.Kind == EvidenceKind::kRelease || ev.Kind == EvidenceKind::kSpecial;
    if (kind && ev.TokenStart >= e && ev.TokenStart < a) a = ev.TokenStart;
  }
  int k = a;
  for (int j = e; j < a; ++j) {
    if (!IsMasked(ctx, seg.Index, j) && ContainsLatinLetter(seg.Tokens[j].Text)) {
      k = j;
      break;
    }
  }
  bool any_free = false;
  for (int j = e; j < k; ++j) {
    if (IsMasked(ctx, seg.Index, j)) continue;
    if (!ContainsHan(seg.Tokens[j].Text)) return;
    any_free = true;
  }
  // A span whose every token is already claimed adds nothing.
  if (!any_free) return;
  AddSupplementalMask(ctx, seg.Index, e, k,
                      k < a ? "supplemental.before_translated_title" : "supplemental.after_score_before_release");
}

void AddScoreSupplements(model::ParseContext& ctx, const model::Segment& seg) {
  std::vector<std::pair<int, int>> scores;
  for (const model::Evidence& ev : ctx.SegmentParses[seg.Index].Evidence) {
    if (ev.Rule == "noise.decimal_score") scores.emplace_back(ev.TokenStart, ev.TokenEnd);
  }
  for (auto [s, e] : scores) {
    AddBetweenTitleAndScore(ctx, seg, s);
    AddAfterScore(ctx, seg, e);
  }
}

}  // namespace

void AddReleaseEvidence(model::ParseContext& ctx, int segment, int token, std::string_view rule, std::string_view text,
                        int strength) {
  std::string value(rule.substr(rule.find('.') + 1));
  value.push_back(':');
  value.append(text);
  AddEvidence(ctx,
              MakeEvidence(EvidenceKind::kRelease, std::move(value), 0, segment, token, token + 1, rule, strength));
  AddMask(ctx, segment, token, token + 1, rule);
}

void AddSupplementalMask(model::ParseContext& ctx, int segment, int start, int end, std::string_view rule) {
  if (start >= end) return;
  AddEvidence(ctx, MakeEvidence(EvidenceKind::kNoise, "supplemental", 0, segment, start, end, rule, 35));
  AddMask(ctx, segment, start, end, rule);
}

int InferVersionYear(int two_digits, int current_year) {
  int y = current_year + 2;
  return y % 100 < two_digits ? 1900 + two_digits : 2000 + two_digits;
}

bool IsEmbeddedTailYear(std::string_view token, int current_year, int* year) {
  std::array<std::string_view, 2> groups;
  // The year is the last four bytes, all digits, after at least one more.
  const std::string_view t = Trim(token);
  if (t.size() < 5 || !std::all_of(t.end() - 4, t.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  if (!Patterns().title_trailing_year.Find(t, groups)) return false;
  std::string_view title = Trim(groups[0]);
  if (title.empty()) return false;
  if (ContainsLatinLetter(title) && !ContainsHan(title) && CharLength(title) < 4) return false;
  if (!IsReasonableYear(groups[1], current_year)) return false;
  *year = Atoi(groups[1]);
  return true;
}

bool IsSiteDomainSuffixToken(const std::vector<model::Token>& tokens, int j) {
  if (j < 0 || j >= static_cast<int>(tokens.size())) return false;
  if (IsDomainSuffixToken(tokens[j].Text)) return true;
  if (!LowerIsOneOf(Trim(tokens[j].Text), {"me"})) return false;
  return (j >= 1 && ContainsWww(tokens[j - 1].Text)) || (j >= 2 && ContainsWww(tokens[j - 2].Text));
}

bool ReleaseRule::ContainsNoise(std::string_view lowered) const {
  if (lowered.starts_with("www")) return true;
  return noise_words_.Matches(lowered);
}

void ReleaseRule::Apply(model::ParseContext& ctx) const {
  for (const model::Segment& seg : ctx.Segments) {
    if (seg.Index < 0 || seg.Index >= static_cast<int>(ctx.SegmentParses.size())) continue;
    ApplySegment(ctx, seg);
    AddScoreSupplements(ctx, seg);
  }
}

void ReleaseRule::ApplySegment(model::ParseContext& ctx, const model::Segment& seg) const {
  const RulePatterns& p = Patterns();
  const int n = static_cast<int>(seg.Tokens.size());
  const int s = seg.Index;
  const std::vector<brackets::Block>& blocks = ctx.SegmentBlocks(s);
  const std::vector<uint32_t>& classes = TokenWordClasses(ctx, seg);
  for (int i = 0; i < n; ++i) {
    if (IsMasked(ctx, s, i)) continue;
    std::string_view t = Trim(seg.Tokens[i].Text);
    const LoweredText lowered(t);
    const std::string_view lt = lowered.view();
    bool has_next = i + 1 < n;
    std::string_view next = has_next ? Trim(seg.Tokens[i + 1].Text) : std::string_view();
    std::array<std::string_view, 1> group;
    int year = 0;
    const uint32_t word = classes[i];

    if (IsChecksum(t)) {
      // A checksum first, so that no year, episode or title word comes of it.
      AddReleaseEvidence(ctx, s, i, "release.crc", t, 35);
    } else if (i == 0 && p.numeric_date_prefix.Test(t)) {
      AddEvidence(ctx, MakeEvidence(EvidenceKind::kNoise, std::string(t), 0, s, 0, 1, "noise.numeric_date_prefix", 40));
      AddMask(ctx, s, 0, 1, "noise.numeric_date_prefix");
    } else if (i == 0 && n > 2 && lt == "no" && IsAsciiNumber(next, 1, 4) && Gap(seg, 0, 1) == "." &&
               (Trim(Gap(seg, 1, 2)) == "|" || Trim(Gap(seg, 1, 2)) == "｜")) {
      // "No.62｜Title": the entry's number in a list, set off by a bar.
      AddEvidence(ctx, MakeEvidence(EvidenceKind::kNoise, std::string(t) + "." + std::string(next), 0, s, 0, 2,
                                    "noise.list_number", 40));
      AddMask(ctx, s, 0, 2, "noise.list_number");
    } else if (seg.IsFile && n > 2 && i == 0 && WholeNumberIn(t, 1, 31) && WholeNumberIn(next, 1, 31) &&
               Gap(seg, 0, 1) == ".") {
      AddEvidence(ctx, MakeEvidence(EvidenceKind::kNoise, std::string(t) + "." + seg.Tokens[1].Text, 0, s, 0, 2,
                                    "noise.numeric_date_prefix", 40));
      AddMask(ctx, s, 0, 2, "noise.numeric_date_prefix");
    } else if (seg.IsFile && i >= 1 && has_next && WholeNumberIn(t, 0, 10) &&
               WholeNumberIn(next.ends_with('F') ? next.substr(0, next.size() - 1) : next, 0, 9) &&
               Gap(seg, i, i + 1) == "." && ScoreEndsWell(ctx, seg, classes, i + 2)) {
      std::string_view decimals = next.ends_with('F') ? next.substr(0, next.size() - 1) : next;
      AddEvidence(ctx, MakeEvidence(EvidenceKind::kNoise, std::string(t) + "." + std::string(decimals), 0, s, i, i + 2,
                                    "noise.decimal_score", 45));
      AddMask(ctx, s, i, i + 2, "noise.decimal_score");
    } else if (seg.IsFile && i == n - 1 && IsEmbeddedTailYear(t, ctx.CurrentYear, &year)) {
      AddEvidence(ctx, MakeEvidence(EvidenceKind::kYear, std::to_string(year), year, s, i, i + 1,
                                    "release.embedded_tail_year", 65));
    } else if (IsReasonableYear(t, ctx.CurrentYear) && !IsAmbiguousTitleYear(ctx, seg, blocks, i) &&
               !FollowsParenthesizedYear(ctx, seg, blocks, i)) {
      if (const int end = AirDateEnd(seg, i); end > 0) {
        AddEvidence(ctx, MakeEvidence(EvidenceKind::kNoise, std::string(t), 0, s, i, end, "noise.air_date", 40));
        AddMask(ctx, s, i, end, "noise.air_date");
        continue;
      }
      AddEvidence(ctx, MakeEvidence(EvidenceKind::kYear, std::string(t), Atoi(t), s, i, i + 1, "release.year", 70));
      AddMask(ctx, s, i, i + 1, "release.year");
    } else if ((t.ends_with("版") || t.ends_with("年")) &&
               (p.year_version.Find(t, group) || p.year_with_nian.Find(t, group))) {
      AddEvidence(ctx, MakeEvidence(EvidenceKind::kYear, std::string(t), Atoi(group[0]), s, i, i + 1,
                                    "release.full_year_suffix", 60));
    } else if (t.ends_with("版") && p.two_digit_version_year.Find(t, group)) {
      AddEvidence(
          ctx, MakeEvidence(EvidenceKind::kYear, std::string(t), InferVersionYear(Atoi(group[0]), ctx.CurrentYear), s,
                            i, i + 1, "release.version_year", 52));
    } else if ((word & kResolutionWord) ||
               (t.size() >= 3 && t.size() <= 4 && p.bare_resolution.Test(t) && AloneInBlock(seg, blocks, i))) {
      AddReleaseEvidence(ctx, s, i, "release.resolution", t, 60);
    } else if (has_next &&
               ((lt == "web" && LowerIsOneOf(next, {"dl", "rip"})) || (lt == "blu" && LowerIsOneOf(next, {"ray"})))) {
      AddEvidence(ctx, MakeEvidence(EvidenceKind::kRelease, "source:" + Upper(t) + "-" + Upper(next), 0, s, i, i + 2,
                                    "release.source_pair", 55));
      AddMask(ctx, s, i, i + 2, "release.source_pair");
    } else if (lt == "dual" && has_next && LowerIsOneOf(next, {"audio"})) {
      AddEvidence(ctx,
                  MakeEvidence(EvidenceKind::kRelease, "language:Dual Audio", 0, s, i, i + 2, "release.language", 35));
      AddMask(ctx, s, i, i + 2, "release.language");
    } else if ((word & kSourceWord) || IsMaxSource(ctx, seg, i, lt)) {
      AddReleaseEvidence(ctx, s, i, "release.source", t, 55);
    } else if (has_next && (seg.Tokens[i + 1].Text == "264" || seg.Tokens[i + 1].Text == "265") &&
               (lt == "h" || (lt.ends_with('h') && (WordClassesOf(lt.substr(0, lt.size() - 1)) & kCodecWord)))) {
      // H.264 is written over two tokens, and "10bitH.264" glues a colour
      // depth to it; both tokens belong to the codec so that the number can
      // never become an episode.
      AddEvidence(ctx, MakeEvidence(EvidenceKind::kRelease,
                                    "codec:" + std::string(t.substr(0, t.size() - 1)) + "H." + seg.Tokens[i + 1].Text,
                                    0, s, i, i + 2, "release.codec", 45));
      AddMask(ctx, s, i, i + 2, "release.codec");
    } else if (has_next && (t == "8" || t == "10" || t == "12") && LowerIsOneOf(next, {"bit"})) {
      // 10-bit and 10 bit: the colour depth of the codec over two tokens.
      AddEvidence(ctx, MakeEvidence(EvidenceKind::kRelease, "codec:" + std::string(t) + "bit", 0, s, i, i + 2,
                                    "release.codec", 45));
      AddMask(ctx, s, i, i + 2, "release.codec");
    } else if (has_next && (next == "0" || next == "1") && p.audio_layout_head.Test(t) && Gap(seg, i, i + 1) == ".") {
      // An audio layout written over two tokens is one audio fact.
      std::string layout = std::string(t) + "." + std::string(next);
      AddEvidence(ctx, MakeEvidence(EvidenceKind::kRelease, "audio:" + layout, 0, s, i, i + 2, "release.audio", 45));
      AddMask(ctx, s, i, i + 2, "release.audio");
    } else if (word & kCodecWord) {
      AddReleaseEvidence(ctx, s, i, "release.codec", t, 45);
    } else if (word & kAudioWord) {
      AddReleaseEvidence(ctx, s, i, "release.audio", t, 45);
    } else if (word & kContainerWord) {
      AddReleaseEvidence(ctx, s, i, "release.container", t, 35);
    } else if (ContainsNoise(lt)) {
      AddUpperCaseTagBeforeSite(ctx, seg, i);
      AddEvidence(ctx, MakeEvidence(EvidenceKind::kNoise, std::string(t), 0, s, i, i + 1, "noise.site", 50));
      AddMask(ctx, s, i, i + 1, "noise.site");
      if (const int end = lt.starts_with("www") ? SiteAddressEnd(seg, i) : i + 1; end > i + 1) {
        AddEvidence(ctx, MakeEvidence(EvidenceKind::kNoise, std::string(Trim(seg.Tokens[i + 1].Text)), 0, s, i + 1, end,
                                      "noise.domain_middle", 45));
        AddMask(ctx, s, i + 1, end, "noise.domain_middle");
      }
    } else if (IsDomainMiddleToken(seg, i)) {
      AddEvidence(ctx, MakeEvidence(EvidenceKind::kNoise, std::string(t), 0, s, i, i + 1, "noise.domain_middle", 45));
      AddMask(ctx, s, i, i + 1, "noise.domain_middle");
    } else if ((word & kLanguageWord) || IsTailLanguageWord(ctx, seg, blocks, classes, i)) {
      AddReleaseEvidence(ctx, s, i, "release.language", t, 35);
    } else if (lt == "dl" && i > 0 && HasReleaseAt(ctx, s, i - 1) && (classes[i - 1] & kTailLanguageWord)) {
      // GERMAN.DL: a dubbed release; the word belongs to the language.
      AddSupplementalMask(ctx, s, i, i + 1, "supplemental.language_dub");
    } else if (word & kEditionWord) {
      AddReleaseEvidence(ctx, s, i, "release.edition", t, 30);
    } else if (lt == "movie" && IsMovieMark(seg, blocks, i)) {
      AddEvidence(ctx, MakeEvidence(EvidenceKind::kNoise, std::string(t), 0, s, i, i + 1, "noise.movie_mark", 40));
      AddMask(ctx, s, i, i + 1, "noise.movie_mark");
    } else {
      packtail::Match pack;
      if (IsPackToken(seg, classes, i, t, &pack)) {
        AddEvidence(ctx, MakeEvidence(EvidenceKind::kNoise, std::string(t), 0, s, i, i + 1, pack.Kind, 52));
        AddMask(ctx, s, i, i + 1, pack.Kind);
      }
    }
  }
}

}  // namespace medianame::rules
