#include "medianame/rules/release_rule.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "medianame/brackets/blocks.h"
#include "medianame/brackets/content.h"
#include "medianame/chars.h"
#include "medianame/packtail/packtail.h"
#include "medianame/rule_ids.h"
#include "medianame/rules/episode_predicates.h"
#include "medianame/rules/patterns.h"
#include "medianame/rules/shared_tests.h"
#include "medianame/rules/word_classes.h"
#include "medianame/theatrical.h"

namespace medianame::rules {

using model::EvidenceKind;

namespace {
namespace release_rule_cc {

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
const model::Block* BlockHolding(const model::Segment& seg, const std::vector<model::Block>& blocks, int i) {
  for (const model::Block& b : blocks) {
    if (seg.Tokens[i].Start < b.ContentStart || seg.Tokens[i].End > b.ContentEnd) continue;
    const bool alone = Trim(std::string_view(seg.Stem).substr(b.ContentStart, b.ContentEnd - b.ContentStart)) ==
                       Trim(seg.Tokens[i].Text);
    return alone ? &b : nullptr;
  }
  return nullptr;
}

bool AloneInBlock(const model::Segment& seg, const std::vector<model::Block>& blocks, int i) {
  return BlockHolding(seg, blocks, i) != nullptr;
}

// "(2005)": token i alone in round brackets.
bool AloneInParentheses(const model::Segment& seg, const std::vector<model::Block>& blocks, int i) {
  const model::Block* b = BlockHolding(seg, blocks, i);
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

// "Harbour.Lights.1950-1960.2012": two years joined by a hyphen before the
// film's year are the title's.
bool IsYearRangeBeforeYear(const model::ParseContext& ctx, const model::Segment& seg, int i) {
  const int n = static_cast<int>(seg.Tokens.size());
  if (i + 2 >= n || Gap(seg, i, i + 1) != "-" || !IsReasonableYear(seg.Tokens[i + 1].Text, ctx.CurrentYear)) {
    return false;
  }
  for (int j = i + 2; j < n; ++j) {
    if (IsReasonableYear(seg.Tokens[j].Text, ctx.CurrentYear)) return true;
  }
  return false;
}

// "1901.S01E02" and "10.12.88.S01E03": from token `from` on, only numbers
// up to an episode code, which leaves them the only title there is.
bool OnlyNumbersBeforeEpisodeCode(const model::Segment& seg, int from) {
  std::array<std::string_view, 3> code;
  for (int j = from; j < static_cast<int>(seg.Tokens.size()); ++j) {
    const std::string_view t = Trim(seg.Tokens[j].Text);
    if (ParseSeasonEpisode(t, code)) return j > 0;
    if (!IsAsciiNumber(t, 1, 4)) return false;
  }
  return false;
}

// "Shows/2091/Season 1": a folder named by a year alone above a season's
// folder is the series, named by the number.
bool IsSeriesFolderYear(const model::ParseContext& ctx, const model::Segment& seg) {
  if (seg.IsFile || seg.Tokens.size() != 1) return false;
  for (const model::Segment& below : ctx.Segments) {
    if (below.Index != seg.Index + 1 || below.IsFile) continue;
    const std::string_view stem = Trim(below.Stem);
    return MayBeSeasonOnlyFolder(stem) && Patterns().season_only_folder.Test(stem);
  }
  return false;
}

// "Comet - S02E05 - 1999 Again": a number that opens the episode's title
// after its code.
bool OpensEpisodeTitle(const model::Segment& seg, int i) {
  std::array<std::string_view, 3> code;
  if (i < 1 || i + 1 >= static_cast<int>(seg.Tokens.size()) || Gap(seg, i - 1, i) != " - " ||
      !ParseSeasonEpisode(Trim(seg.Tokens[i - 1].Text), code)) {
    return false;
  }
  return ContainsLetter(seg.Tokens[i + 1].Text) && WordClassesOf(Trim(seg.Tokens[i + 1].Text)) == 0;
}

bool IsAmbiguousTitleYear(const model::ParseContext& ctx, const model::Segment& seg,
                          const std::vector<model::Block>& blocks, int i) {
  // A number alone before the episode code is the title unless a folder
  // above may name the series instead ("Show/2019.S01E02").
  if (i == 0 && OnlyNumbersBeforeEpisodeCode(seg, 1) && (seg.Index == 0 || IsTitleYearOfFolderAbove(ctx, seg, 0))) {
    return true;
  }
  if (i == 0 && IsSeriesFolderYear(ctx, seg)) return true;
  if (OpensEpisodeTitle(seg, i)) return true;
  // "Die.Klasse.von.1999.1990" and "Summer of 1969 (2005)": of two years in a
  // row after a title, the first ends the title.
  if (i > 0 && i + 1 < static_cast<int>(seg.Tokens.size()) &&
      IsReasonableYear(seg.Tokens[i + 1].Text, ctx.CurrentYear)) {
    const std::string_view gap = Gap(seg, i, i + 1);
    if (gap == "." || gap == " " || (Trim(gap) == "(" && AloneInParentheses(seg, blocks, i + 1))) return true;
  }
  if (i > 0 && IsTitleYearOfFolderAbove(ctx, seg, i)) return true;
  if (i > 0 && IsYearRangeBeforeYear(ctx, seg, i)) return true;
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

bool InBlock(const model::Segment& seg, const std::vector<model::Block>& blocks, int i) {
  for (const model::Block& b : blocks) {
    if (seg.Tokens[i].Start >= b.ContentStart && seg.Tokens[i].End <= b.ContentEnd) return true;
  }
  return false;
}

// "Night Ferry (1997) - Group 2019": after a year in round brackets, a year
// outside brackets is not the film's.
bool FollowsParenthesizedYear(const model::ParseContext& ctx, const model::Segment& seg,
                              const std::vector<model::Block>& blocks, int i) {
  if (InBlock(seg, blocks, i)) return false;
  for (int j = 0; j < i; ++j) {
    if (IsReasonableYear(seg.Tokens[j].Text, ctx.CurrentYear) && AloneInParentheses(seg, blocks, j)) return true;
  }
  return false;
}

// "Title - MOVIE [tags]": the word after a spaced hyphen, with only blocks
// after it, marks the release as the series' film.
bool IsMovieMark(const model::Segment& seg, const std::vector<model::Block>& blocks, int i) {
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

// A release fact or the year before token t.
bool HasTailFactBefore(const model::ParseContext& ctx, int s, int t) {
  for (int j = 0; j < t; ++j) {
    if (ctx.SegmentParses[s].AnyEvidenceAt(j, [](const model::Evidence& ev) {
          return ev.Kind == EvidenceKind::kRelease || ev.Kind == EvidenceKind::kYear;
        })) {
      return true;
    }
  }
  return false;
}

bool OpensWithEnglishArticle(const model::Segment& seg) {
  return LowerIsOneOf(Trim(seg.Tokens[0].Text), {"the", "a", "an"});
}

// "Das.Meer.German.1962": a title that opens with an article of the
// language that the word names is in that language, and the word is the
// release's.
bool TitleInLanguage(const model::Segment& seg, std::string_view language) {
  const std::string_view first = Trim(seg.Tokens[0].Text);
  if (LowerIsOneOf(language, {"german", "swissgerman"})) return LowerIsOneOf(first, {"der", "die", "das"});
  if (LowerIsOneOf(language, {"french", "truefrench"})) return LowerIsOneOf(first, {"le", "la", "les"});
  if (LowerIsOneOf(language, {"italian", "ita"})) return LowerIsOneOf(first, {"il", "lo", "la", "gli"});
  if (LowerIsOneOf(language, {"spanish"})) return LowerIsOneOf(first, {"el", "los", "las"});
  return false;
}

// A language word t (token i) before the year or an episode code is the
// release's in capitals ("Film.GERMAN.2019"), after a title in its language,
// or in a scene name, whose tail names the source, after a title that no
// English article opens ("Gravity.German.2013.1080p.BluRay"; "The Good
// German" keeps its word).
bool IsReleaseLanguageBeforeYear(const model::Segment& seg, const std::vector<uint32_t>& classes, std::string_view t,
                                 int i) {
  if (Upper(t) == t || TitleInLanguage(seg, t)) return true;
  return i > 0 && !OpensWithEnglishArticle(seg) &&
         std::any_of(classes.begin() + i + 1, classes.end(), [](uint32_t c) { return (c & kSourceWord) != 0; });
}

// A language word of a release tail: in a bracket, after the year or a
// release fact, or in the run of release words that ends the name
// ("GERMAN.AC3D.DL.720p"). A title word between it and the release words
// keeps it in the title ("The.German.Lantern.2011.1080p"), and so does a
// release language after the year ("The.Lost.German.2006.GERMAN"). Before
// the year or an episode code, see IsReleaseLanguageBeforeYear.
bool IsTailLanguageWord(const model::ParseContext& ctx, const model::Segment& seg,
                        const std::vector<model::Block>& blocks, const std::vector<uint32_t>& classes, int i) {
  if (!(classes[i] & kTailLanguageWord)) return false;
  if (InBlock(seg, blocks, i) || HasTailFactBefore(ctx, seg.Index, i)) return true;
  const int n = static_cast<int>(seg.Tokens.size());
  const std::string_view t = Trim(seg.Tokens[i].Text);
  bool before_year_or_code = false;
  std::array<std::string_view, 3> code;
  for (int j = i + 1; j < n; ++j) {
    const std::string_view later = Trim(seg.Tokens[j].Text);
    if (classes[j] & kReleaseTailWords) return !before_year_or_code || IsReleaseLanguageBeforeYear(seg, classes, t, i);
    if (IsReasonableYear(later, ctx.CurrentYear)) {
      for (int k = j + 1; k < n; ++k) {
        if (classes[k] & kTailLanguageWord) return false;
      }
      before_year_or_code = true;
    } else if (ParseSeasonEpisode(later, code)) {
      before_year_or_code = true;
    } else if (!(classes[j] & (kLanguageWord | kTailLanguageWord)) && !LowerIsOneOf(later, {"dl"})) {
      return false;
    }
  }
  // "Das.Meer.GERMAN.1962": the year ends the name.
  return before_year_or_code && IsReleaseLanguageBeforeYear(seg, classes, t, i);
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
// country code, or opens the name before a spaced hyphen. Returns the end of the address, or i + 1 when none follows.
int SiteAddressEnd(const model::Segment& seg, int i) {
  const int n = static_cast<int>(seg.Tokens.size());
  int end = i + 1;
  while (end < n && (Gap(seg, end - 1, end) == "." || Gap(seg, end - 1, end) == "-")) ++end;
  if (end < i + 3 || end == n) return i + 1;
  // "www.some-site.lat - Title": a leading address set off by a spaced
  // hyphen is a site whatever its last part.
  if (const std::string_view gap = Gap(seg, end - 1, end); i == 0 && Trim(gap) == "-" && gap.size() >= 3) return end;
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
      AddSupplementalMask(ctx, seg.Index, i - 1, i, rule_id::kSupplementalBeforeReleaseTag);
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
  AddSupplementalMask(ctx, seg.Index, last_latin + 1, s, rule_id::kSupplementalBetweenTitleAndScore);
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
  AddSupplementalMask(
      ctx, seg.Index, e, k,
      k < a ? rule_id::kSupplementalBeforeTranslatedTitle : rule_id::kSupplementalAfterScoreBeforeRelease);
}

void AddScoreSupplements(model::ParseContext& ctx, const model::Segment& seg) {
  std::vector<std::pair<int, int>> scores;
  for (const model::Evidence& ev : ctx.SegmentParses[seg.Index].Evidence) {
    if (ev.Rule == rule_id::kNoiseDecimalScore) scores.emplace_back(ev.TokenStart, ev.TokenEnd);
  }
  for (auto [s, e] : scores) {
    AddBetweenTitleAndScore(ctx, seg, s);
    AddAfterScore(ctx, seg, e);
  }
}

// One unclaimed token of the release walk, with what the steps ask of it.
struct ReleaseToken {
  model::ParseContext& ctx;
  const model::Segment& seg;
  const std::vector<model::Block>& blocks;
  const std::vector<uint32_t>& classes;
  const brackets::NoiseWordIndex& noise_words;
  int s;  // the segment
  int i;  // the token
  int n;  // the segment's token count
  std::string_view t;
  std::string_view lt;  // t lower-cased
  std::string_view next;
  bool has_next;
  uint32_t word;  // the word classes of t
};

// One step of the walk: the rule that its finding is recorded under, the
// test that claims the token and records the finding, and the finding's
// strength.
struct ReleaseStep {
  std::string_view name;
  bool (*claim)(const ReleaseToken& k, const ReleaseStep& step);
  int strength;
};

// Where a site's address goes on past its first word, the words after it
// are recorded as the domain-middle step records one.
constexpr int kDomainMiddleStrength = 45;

void AddNoise(const ReleaseToken& k, std::string value, int end, std::string_view rule, int strength) {
  AddEvidence(k.ctx, MakeEvidence(EvidenceKind::kNoise, std::move(value), 0, k.s, k.i, end, rule, strength));
  AddMask(k.ctx, k.s, k.i, end, rule);
}

// A release fact over the token and the next one, masked.
void AddReleasePair(const ReleaseToken& k, std::string value, const ReleaseStep& step) {
  AddEvidence(k.ctx,
              MakeEvidence(EvidenceKind::kRelease, std::move(value), 0, k.s, k.i, k.i + 2, step.name, step.strength));
  AddMask(k.ctx, k.s, k.i, k.i + 2, step.name);
}

void AddStepReleaseEvidence(const ReleaseToken& k, const ReleaseStep& step) {
  AddReleaseEvidence(k.ctx, k.s, k.i, step.name, k.t, step.strength);
}

void AddYear(const ReleaseToken& k, const ReleaseStep& step, int year) {
  AddEvidence(k.ctx,
              MakeEvidence(EvidenceKind::kYear, std::string(k.t), year, k.s, k.i, k.i + 1, step.name, step.strength));
}

// A checksum comes first, so that no year, episode or title word comes of it.
bool ClaimChecksum(const ReleaseToken& k, const ReleaseStep& step) {
  if (!IsChecksum(k.t)) return false;
  AddStepReleaseEvidence(k, step);
  return true;
}

// KB, MB, GB, TB, MiB or GiB, in any case.
bool IsSizeUnit(std::string_view text) {
  return text.size() >= 2 && text.size() <= 3 && LowerIsOneOf(text, {"kb", "mb", "gb", "tb", "mib", "gib"});
}

// A number with a size unit written onto it ("3GB").
bool IsNumberWithUnit(std::string_view text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  return digits >= 1 && digits <= 5 && IsSizeUnit(text.substr(digits));
}

// "2.3GB", "2.3 GB", "3 GB", "700MB": a file's size, whose numbers are never
// an episode, a season or a year. The end of its tokens, or 0.
int FileSizeEnd(const ReleaseToken& k) {
  if (k.t.empty() || k.t[0] < '0' || k.t[0] > '9') return 0;
  if (IsNumberWithUnit(k.t)) return k.i + 1;
  if (!IsAsciiNumber(k.t, 1, 5) || !k.has_next) return 0;
  const std::string_view gap = Gap(k.seg, k.i, k.i + 1);
  if (Trim(gap).empty() && IsSizeUnit(k.next)) return k.i + 2;
  if (gap != ".") return 0;
  if (IsNumberWithUnit(k.next)) return k.i + 2;
  if (!IsAsciiNumber(k.next, 1, 3) || k.i + 2 >= k.n || !Trim(Gap(k.seg, k.i + 1, k.i + 2)).empty()) return 0;
  return IsSizeUnit(Trim(k.seg.Tokens[k.i + 2].Text)) ? k.i + 3 : 0;
}

bool ClaimFileSize(const ReleaseToken& k, const ReleaseStep& step) {
  const int end = FileSizeEnd(k);
  if (end == 0) return false;
  std::string value(k.t);
  for (int j = k.i + 1; j < end; ++j) value.append(Gap(k.seg, j - 1, j)).append(Trim(k.seg.Tokens[j].Text));
  AddNoise(k, std::move(value), end, step.name, step.strength);
  return true;
}

// "12.25": both numbers of a joined prefix fit a day or a month; "50.50"
// is a title.
bool IsDayAndMonth(std::string_view joined) {
  const size_t dot = joined.find('.');
  return WholeNumberIn(joined.substr(0, dot), 1, 31) && WholeNumberIn(joined.substr(dot + 1), 1, 31);
}

// "9.1.1.Title", "4.20.Title.2018": the pair `first`.`second` that opens
// the name, ending at token `end`, is the title's numbers when another
// number is joined on by a dot (three numbers of two digits, "09.03.08",
// are a date), or when the name holds its year later, as a leading year is a
// title's before the release year.
bool OpensWithTitleNumbers(const ReleaseToken& k, std::string_view first, std::string_view second, int end) {
  if (end < k.n && Gap(k.seg, end - 1, end) == "." && IsAsciiNumber(Trim(k.seg.Tokens[end].Text), 1, 4)) {
    return !(IsAsciiNumber(first, 2, 2) && IsAsciiNumber(second, 2, 2) &&
             IsAsciiNumber(Trim(k.seg.Tokens[end].Text), 2, 2));
  }
  for (int j = end; j < k.n; ++j) {
    if (IsReasonableYear(Trim(k.seg.Tokens[j].Text), k.ctx.CurrentYear)) return true;
  }
  return false;
}

// The numbers that open a name before its title: a date ("12.25", joined by
// the tokenizer, or "1.05") and a list entry's number ("No.62｜Title").
bool ClaimJoinedDatePrefix(const ReleaseToken& k, const ReleaseStep& step) {
  if (k.i != 0 || !Patterns().numeric_date_prefix.Test(k.t) || OnlyNumbersBeforeEpisodeCode(k.seg, 1) ||
      !IsDayAndMonth(k.t) || OpensWithTitleNumbers(k, k.t.substr(0, k.t.find('.')), k.t.substr(k.t.find('.') + 1), 1)) {
    return false;
  }
  AddNoise(k, std::string(k.t), 1, step.name, step.strength);
  return true;
}

// The first two tokens, joined by a dot, of a name of three or more.
bool OpensWithDottedPair(const ReleaseToken& k) { return k.i == 0 && k.n > 2 && Gap(k.seg, 0, 1) == "."; }

bool ClaimListNumber(const ReleaseToken& k, const ReleaseStep& step) {
  if (!OpensWithDottedPair(k) || k.lt != "no" || !IsAsciiNumber(k.next, 1, 4)) return false;
  const std::string_view bar = Trim(Gap(k.seg, 1, 2));
  if (bar != "|" && bar != "｜") return false;
  AddNoise(k, std::string(k.t) + "." + std::string(k.next), 2, step.name, step.strength);
  return true;
}

bool ClaimSplitDatePrefix(const ReleaseToken& k, const ReleaseStep& step) {
  if (!OpensWithDottedPair(k) || !k.seg.IsFile || !WholeNumberIn(k.t, 1, 31) || !WholeNumberIn(k.next, 1, 31) ||
      OpensWithTitleNumbers(k, k.t, k.next, 2)) {
    return false;
  }
  AddNoise(k, std::string(k.t) + "." + k.seg.Tokens[1].Text, 2, step.name, step.strength);
  return true;
}

// "Title.8.5" and "Title.8.5F": a rating written into a file name, one
// digit after its dot ("Title.02.09" is a season and its episode).
bool ClaimScore(const ReleaseToken& k, const ReleaseStep& step) {
  if (!k.seg.IsFile || k.i < 1 || !k.has_next || !WholeNumberIn(k.t, 0, 10)) return false;
  const std::string_view decimals = k.next.ends_with('F') ? k.next.substr(0, k.next.size() - 1) : k.next;
  if (decimals.size() != 1 || !WholeNumberIn(decimals, 0, 9) || Gap(k.seg, k.i, k.i + 1) != "." ||
      !ScoreEndsWell(k.ctx, k.seg, k.classes, k.i + 2)) {
    return false;
  }
  AddNoise(k, std::string(k.t) + "." + std::string(decimals), k.i + 2, step.name, step.strength);
  return true;
}

// The release year: glued to the end of a title, alone, or before 版 or 年;
// an air date's year is none.
bool ClaimEmbeddedTailYear(const ReleaseToken& k, const ReleaseStep& step) {
  int year = 0;
  if (!k.seg.IsFile || k.i != k.n - 1 || !IsEmbeddedTailYear(k.t, k.ctx.CurrentYear, &year)) return false;
  AddEvidence(k.ctx, MakeEvidence(EvidenceKind::kYear, std::to_string(year), year, k.s, k.i, k.i + 1, step.name,
                                  step.strength));
  return true;
}

bool IsReleaseYear(const ReleaseToken& k) {
  return IsReasonableYear(k.t, k.ctx.CurrentYear) && !IsAmbiguousTitleYear(k.ctx, k.seg, k.blocks, k.i) &&
         !FollowsParenthesizedYear(k.ctx, k.seg, k.blocks, k.i);
}

bool ClaimAirDate(const ReleaseToken& k, const ReleaseStep& step) {
  if (!IsReleaseYear(k)) return false;
  const int end = AirDateEnd(k.seg, k.i);
  if (end == 0) return false;
  AddNoise(k, std::string(k.t), end, step.name, step.strength);
  return true;
}

bool ClaimYear(const ReleaseToken& k, const ReleaseStep& step) {
  if (!IsReleaseYear(k)) return false;
  AddYear(k, step, Atoi(k.t));
  AddMask(k.ctx, k.s, k.i, k.i + 1, step.name);
  return true;
}

// "Title *2022* [tags]": the year set off by the same mark on both sides,
// a mark the tokenizer keeps in the word.
bool ClaimMarkedYear(const ReleaseToken& k, const ReleaseStep& step) {
  if (k.t.size() != 6 || k.t.front() != k.t.back() ||
      std::string_view("*~#").find(k.t.front()) == std::string_view::npos) {
    return false;
  }
  const std::string_view year = k.t.substr(1, 4);
  if (!IsReasonableYear(year, k.ctx.CurrentYear)) return false;
  AddYear(k, step, Atoi(year));
  AddMask(k.ctx, k.s, k.i, k.i + 1, step.name);
  return true;
}

bool ClaimFullYearSuffix(const ReleaseToken& k, const ReleaseStep& step) {
  const RulePatterns& p = Patterns();
  std::array<std::string_view, 1> group;
  if (!(k.t.ends_with("版") || k.t.ends_with("年")) ||
      !(p.year_version.Find(k.t, group) || p.year_with_nian.Find(k.t, group))) {
    return false;
  }
  AddYear(k, step, Atoi(group[0]));
  return true;
}

bool ClaimVersionYear(const ReleaseToken& k, const ReleaseStep& step) {
  std::array<std::string_view, 1> group;
  if (!k.t.ends_with("版") || !Patterns().two_digit_version_year.Find(k.t, group)) return false;
  AddYear(k, step, InferVersionYear(Atoi(group[0]), k.ctx.CurrentYear));
  return true;
}

// "[1080]", "[BD-1080]", "1080.BD": a height without its "p", alone in a
// block or beside a source word.
bool IsBareResolution(const ReleaseToken& k) {
  if (k.t.size() < 3 || k.t.size() > 4 || !Patterns().bare_resolution.Test(k.t)) return false;
  return AloneInBlock(k.seg, k.blocks, k.i) || (k.i >= 1 && (k.classes[k.i - 1] & kSourceWord)) ||
         (k.has_next && (k.classes[k.i + 1] & kSourceWord));
}

// The picture's resolution and the release's source, one word or a pair
// (WEB-DL, Blu-ray); "Dual Audio" is told apart from them here.
bool ClaimResolution(const ReleaseToken& k, const ReleaseStep& step) {
  if (!(k.word & kResolutionWord) && !IsBareResolution(k)) return false;
  AddStepReleaseEvidence(k, step);
  return true;
}

bool ClaimSourcePair(const ReleaseToken& k, const ReleaseStep& step) {
  if (!k.has_next ||
      !((k.lt == "web" && LowerIsOneOf(k.next, {"dl", "rip"})) || (k.lt == "blu" && LowerIsOneOf(k.next, {"ray"})))) {
    return false;
  }
  AddReleasePair(k, "source:" + Upper(k.t) + "-" + Upper(k.next), step);
  return true;
}

bool ClaimDualAudio(const ReleaseToken& k, const ReleaseStep& step) {
  if (k.lt != "dual" || !k.has_next || !LowerIsOneOf(k.next, {"audio"})) return false;
  AddReleasePair(k, "language:Dual Audio", step);
  return true;
}

// Token j is a year, an edition or a release fact: a word before it stands
// in the release tail.
bool OpensReleaseTailAt(const ReleaseToken& k, int j) {
  return j < k.n && (IsReasonableYear(Trim(k.seg.Tokens[j].Text), k.ctx.CurrentYear) ||
                     (k.classes[j] & (kReleaseTailWords | kEditionWord)));
}

// "Comet.SCREENER.Extended", "Comet.3D.2015": a word of the release after
// the title, before its year or another release word.
bool IsReleaseWordBeforeTail(const ReleaseToken& k, std::string_view word) {
  return k.lt == word && k.i > 0 && OpensReleaseTailAt(k, k.i + 1);
}

// Sources that are one only in the release tail.
constexpr auto kTailOnlySourceWords = std::to_array<std::string_view>({"web", "cam"});

// "Comet.2015.1080p.WEB", "Comet.2015.CAM.x264": a source word that is a
// title word outside the release tail ("Deep.Web.2015", "Cam.2018"); TS
// only in capitals, as a stream's extension is written.
bool IsTailSourceWord(const ReleaseToken& k) {
  if (k.t != "TS" && !LowerIsOneOf(k.lt, kTailOnlySourceWords)) return false;
  return HasTailFactBefore(k.ctx, k.s, k.i) || (k.has_next && (k.classes[k.i + 1] & kReleaseTailWords));
}

bool ClaimSource(const ReleaseToken& k, const ReleaseStep& step) {
  if (!(k.word & kSourceWord) && !IsMaxSource(k.ctx, k.seg, k.i, k.lt) && !IsReleaseWordBeforeTail(k, "screener") &&
      !IsTailSourceWord(k)) {
    return false;
  }
  AddStepReleaseEvidence(k, step);
  return true;
}

// The codec, the audio and the container, each one word or written over two
// tokens. H.264 is written over two tokens, and "10bitH.264" glues a colour
// depth to it; both tokens belong to the codec so that the number can never
// become an episode. VC-1 is written over two tokens too.
bool ClaimCodecPair(const ReleaseToken& k, const ReleaseStep& step) {
  const std::string_view next_raw = k.has_next ? std::string_view(k.seg.Tokens[k.i + 1].Text) : std::string_view();
  if (k.lt == "vc" && next_raw == "1") {
    AddReleasePair(k, "codec:VC-1", step);
    return true;
  }
  if (!k.has_next || (next_raw != "264" && next_raw != "265") ||
      !(k.lt == "h" || (k.lt.ends_with('h') && (WordClassesOf(k.lt.substr(0, k.lt.size() - 1)) & kCodecWord)))) {
    return false;
  }
  AddReleasePair(k, "codec:" + std::string(k.t.substr(0, k.t.size() - 1)) + "H." + std::string(next_raw), step);
  return true;
}

// 10-bit and 10 bit: the colour depth of the codec over two tokens.
bool ClaimBitDepth(const ReleaseToken& k, const ReleaseStep& step) {
  if (!k.has_next || (k.t != "8" && k.t != "10" && k.t != "12") || !LowerIsOneOf(k.next, {"bit"})) return false;
  AddReleasePair(k, "codec:" + std::string(k.t) + "bit", step);
  return true;
}

// An audio layout written over two tokens is one audio fact.
bool ClaimAudioLayout(const ReleaseToken& k, const ReleaseStep& step) {
  if (!k.has_next || (k.next != "0" && k.next != "1") || !Patterns().audio_layout_head.Test(k.t) ||
      Gap(k.seg, k.i, k.i + 1) != ".") {
    return false;
  }
  AddReleasePair(k, "audio:" + std::string(k.t) + "." + std::string(k.next), step);
  return true;
}

bool ClaimCodec(const ReleaseToken& k, const ReleaseStep& step) {
  if (!(k.word & kCodecWord)) return false;
  AddStepReleaseEvidence(k, step);
  return true;
}

// "DTS-HD.MA": "ma" is the audio's only after the codec it marks; "Ma
// Saison Préférée" opens a title.
bool IsMasterAudioMark(const ReleaseToken& k) {
  return k.i >= 1 &&
         (LowerIsOneOf(Trim(k.seg.Tokens[k.i - 1].Text), {"hd", "dts", "truehd"}) || (k.classes[k.i - 1] & kAudioWord));
}

bool ClaimAudio(const ReleaseToken& k, const ReleaseStep& step) {
  if (!(k.word & kAudioWord) || (k.lt == "ma" && !IsMasterAudioMark(k))) return false;
  AddStepReleaseEvidence(k, step);
  return true;
}

bool ClaimContainer(const ReleaseToken& k, const ReleaseStep& step) {
  if (!(k.word & kContainerWord)) return false;
  AddStepReleaseEvidence(k, step);
  return true;
}

// "site.com": token i closes an address written onto the word before it,
// after "www", in a block, or apart from a dotted run of title words
// ("Fishing.Net.2018" is no address).
bool ClosesSiteAddress(const ReleaseToken& k) {
  if (k.i < 1) return false;
  // "www example com": an address written with blanks.
  if (ContainsWww(k.seg.Tokens[k.i - 1].Text) || (k.i >= 2 && ContainsWww(k.seg.Tokens[k.i - 2].Text))) return true;
  if (Gap(k.seg, k.i - 1, k.i) != ".") return false;
  if (InBlock(k.seg, k.blocks, k.i)) return true;
  int first = k.i - 1;
  while (first > 0 && (Gap(k.seg, first - 1, first) == "." || Gap(k.seg, first - 1, first) == "-")) {
    if (ContainsWww(k.seg.Tokens[first].Text)) return true;
    --first;
  }
  if (ContainsWww(k.seg.Tokens[first].Text)) return true;
  const bool dotted_before = k.i >= 2 && Gap(k.seg, k.i - 2, k.i - 1) == ".";
  const bool dotted_after = k.has_next && Gap(k.seg, k.i, k.i + 1) == ".";
  return !dotted_before && !dotted_after && (k.i >= 2 || k.has_next);
}

// A site's name or address, with the words of an address that its "www"
// opens.
bool ClaimSite(const ReleaseToken& k, const ReleaseStep& step) {
  const bool www = k.lt.starts_with("www");
  if (!www && !(k.noise_words.Matches(k.lt) && (!brackets::IsAddressOnlyNoiseWord(k.lt) || ClosesSiteAddress(k)))) {
    return false;
  }
  AddUpperCaseTagBeforeSite(k.ctx, k.seg, k.i);
  AddNoise(k, std::string(k.t), k.i + 1, step.name, step.strength);
  if (const int end = www ? SiteAddressEnd(k.seg, k.i) : k.i + 1; end > k.i + 1) {
    AddEvidence(k.ctx, MakeEvidence(EvidenceKind::kNoise, std::string(k.next), 0, k.s, k.i + 1, end,
                                    rule_id::kNoiseDomainMiddle, kDomainMiddleStrength));
    AddMask(k.ctx, k.s, k.i + 1, end, rule_id::kNoiseDomainMiddle);
  }
  return true;
}

// The middle word of an address written with dots.
bool ClaimDomainMiddle(const ReleaseToken& k, const ReleaseStep& step) {
  if (!IsDomainMiddleToken(k.seg, k.i)) return false;
  AddNoise(k, std::string(k.t), k.i + 1, step.name, step.strength);
  return true;
}

// The release's language and edition words.
bool ClaimLanguage(const ReleaseToken& k, const ReleaseStep& step) {
  if (!(k.word & kLanguageWord) && !IsTailLanguageWord(k.ctx, k.seg, k.blocks, k.classes, k.i)) return false;
  AddStepReleaseEvidence(k, step);
  return true;
}

// "Comet.SPECIAL.EDITION.2015", "Comet.Directors.Cut.2015": an edition named
// by two words after the title, before the year or a release word or where
// the name ends.
bool ClaimEditionPair(const ReleaseToken& k, const ReleaseStep& step) {
  const bool special = k.lt == "special" && LowerIsOneOf(k.next, {"edition"});
  const bool cut = LowerIsOneOf(k.lt, {"director", "directors", "director's"}) && LowerIsOneOf(k.next, {"cut"});
  const bool tail_after =
      OpensReleaseTailAt(k, k.i + 2) || (k.i + 2 < k.n && (k.classes[k.i + 2] & (kLanguageWord | kTailLanguageWord)));
  if (k.i == 0 || (!special && !cut) || (k.i == 1 && OpensWithEnglishArticle(k.seg)) ||
      !(tail_after || (cut && k.i + 2 == k.n))) {
    return false;
  }
  AddReleasePair(k, "edition:" + std::string(k.t) + " " + std::string(k.next), step);
  return true;
}

// GERMAN.DL: a dubbed release; the word belongs to the language.
bool ClaimLanguageDub(const ReleaseToken& k, const ReleaseStep& step) {
  if (k.lt != "dl" || k.i == 0 || !HasReleaseAt(k.ctx, k.s, k.i - 1) || !(k.classes[k.i - 1] & kTailLanguageWord)) {
    return false;
  }
  AddSupplementalMask(k.ctx, k.s, k.i, k.i + 1, step.name, step.strength);
  return true;
}

// "Uncut.Gems.2019": a Latin edition word that opens the name before a title
// word is the title's.
bool OpensTitle(const ReleaseToken& k) {
  return k.i == 0 && k.has_next && ContainsLatinLetter(k.t) && !OpensReleaseTailAt(k, 1) && !IsMasked(k.ctx, k.s, 1);
}

bool ClaimEdition(const ReleaseToken& k, const ReleaseStep& step) {
  if ((!(k.word & kEditionWord) || OpensTitle(k)) && !IsReleaseWordBeforeTail(k, "3d")) return false;
  AddStepReleaseEvidence(k, step);
  return true;
}

// "电影版星之旅人": the marker glued to the title; the token stays the
// title's, and the title cleaning drops the marker.
bool ClaimTheatricalPrefix(const ReleaseToken& k, const ReleaseStep& step) {
  const size_t marker = TheatricalMarkerPrefix(k.t);
  if (marker == 0) return false;
  AddEvidence(k.ctx, MakeEvidence(EvidenceKind::kRelease, "edition:" + std::string(k.t.substr(0, marker)), 0, k.s, k.i,
                                  k.i + 1, step.name, step.strength));
  return true;
}

bool ClaimMovieMark(const ReleaseToken& k, const ReleaseStep& step) {
  if (k.lt != "movie" || !IsMovieMark(k.seg, k.blocks, k.i)) return false;
  AddNoise(k, std::string(k.t), k.i + 1, step.name, step.strength);
  return true;
}

// The packaging-tail matcher names the kind of tail it found.
bool ClaimPackTail(const ReleaseToken& k, const ReleaseStep& step) {
  packtail::Match pack;
  if (!IsPackToken(k.seg, k.classes, k.i, k.t, &pack)) return false;
  AddNoise(k, std::string(k.t), k.i + 1, pack.Kind, step.strength);
  return true;
}

// The steps in the order they are tried; the first that claims a token ends
// its turn.
constexpr auto kReleaseSteps = std::to_array<ReleaseStep>({
    {rule_id::kReleaseCrc, ClaimChecksum, 35},
    {rule_id::kNoiseFileSize, ClaimFileSize, 40},
    {rule_id::kNoiseNumericDatePrefix, ClaimJoinedDatePrefix, 40},
    {rule_id::kNoiseListNumber, ClaimListNumber, 40},
    {rule_id::kNoiseNumericDatePrefix, ClaimSplitDatePrefix, 40},
    {rule_id::kNoiseDecimalScore, ClaimScore, 45},
    {rule_id::kReleaseEmbeddedTailYear, ClaimEmbeddedTailYear, 65},
    {rule_id::kNoiseAirDate, ClaimAirDate, 40},
    {rule_id::kReleaseYear, ClaimYear, 70},
    {rule_id::kReleaseYear, ClaimMarkedYear, 70},
    {rule_id::kReleaseFullYearSuffix, ClaimFullYearSuffix, 60},
    {rule_id::kReleaseVersionYear, ClaimVersionYear, 52},
    {rule_id::kReleaseResolution, ClaimResolution, 60},
    {rule_id::kReleaseSourcePair, ClaimSourcePair, 55},
    {rule_id::kReleaseLanguage, ClaimDualAudio, 35},
    {rule_id::kReleaseSource, ClaimSource, 55},
    {rule_id::kReleaseCodec, ClaimCodecPair, 45},
    {rule_id::kReleaseCodec, ClaimBitDepth, 45},
    {rule_id::kReleaseAudio, ClaimAudioLayout, 45},
    {rule_id::kReleaseCodec, ClaimCodec, 45},
    {rule_id::kReleaseAudio, ClaimAudio, 45},
    {rule_id::kReleaseContainer, ClaimContainer, 35},
    {rule_id::kNoiseSite, ClaimSite, 50},
    {rule_id::kNoiseDomainMiddle, ClaimDomainMiddle, kDomainMiddleStrength},
    {rule_id::kReleaseLanguage, ClaimLanguage, 35},
    {rule_id::kReleaseEdition, ClaimEditionPair, 30},
    {rule_id::kSupplementalLanguageDub, ClaimLanguageDub, 35},
    {rule_id::kReleaseEdition, ClaimEdition, 30},
    {rule_id::kReleaseEdition, ClaimTheatricalPrefix, 30},
    {rule_id::kNoiseMovieMark, ClaimMovieMark, 40},
    {{}, ClaimPackTail, 52},
});

// Tries the steps in order, each called directly.
template <size_t... I>
void ClaimToken(const ReleaseToken& k, std::index_sequence<I...>) {
  (kReleaseSteps[I].claim(k, kReleaseSteps[I]) || ...);
}

}  // namespace release_rule_cc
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

void AddSupplementalMask(model::ParseContext& ctx, int segment, int start, int end, std::string_view rule,
                         int strength) {
  if (start >= end) return;
  AddEvidence(ctx, MakeEvidence(EvidenceKind::kNoise, "supplemental", 0, segment, start, end, rule, strength));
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

bool IsReleaseWordOfTitles(std::string_view word) {
  return ContainsLatinLetter(word) &&
         ((WordClassesOf(word) & kEditionWord) || LowerIsOneOf(word, release_rule_cc::kTailOnlySourceWords));
}

bool IsSiteDomainSuffixToken(const std::vector<model::Token>& tokens, int j) {
  if (j < 0 || j >= static_cast<int>(tokens.size())) return false;
  if (IsDomainSuffixToken(tokens[j].Text)) return true;
  if (!LowerIsOneOf(Trim(tokens[j].Text), {"me"})) return false;
  return (j >= 1 && release_rule_cc::ContainsWww(tokens[j - 1].Text)) ||
         (j >= 2 && release_rule_cc::ContainsWww(tokens[j - 2].Text));
}

void ReleaseRule::Apply(model::ParseContext& ctx) const {
  for (const model::Segment& seg : ctx.Segments) {
    if (seg.Index < 0 || seg.Index >= static_cast<int>(ctx.SegmentParses.size())) continue;
    ApplySegment(ctx, seg);
    release_rule_cc::AddScoreSupplements(ctx, seg);
  }
}

void ReleaseRule::ApplySegment(model::ParseContext& ctx, const model::Segment& seg) const {
  const int n = static_cast<int>(seg.Tokens.size());
  const int s = seg.Index;
  const std::vector<model::Block>& blocks = ctx.SegmentBlocks(s);
  const std::vector<uint32_t>& classes = TokenWordClasses(ctx, seg);
  for (int i = 0; i < n; ++i) {
    if (IsMasked(ctx, s, i)) continue;
    const std::string_view t = Trim(seg.Tokens[i].Text);
    const LoweredText lowered(t);
    const bool has_next = i + 1 < n;
    const release_rule_cc::ReleaseToken k{.ctx = ctx,
                                          .seg = seg,
                                          .blocks = blocks,
                                          .classes = classes,
                                          .noise_words = noise_words_,
                                          .s = s,
                                          .i = i,
                                          .n = n,
                                          .t = t,
                                          .lt = lowered.view(),
                                          .next = has_next ? Trim(seg.Tokens[i + 1].Text) : std::string_view(),
                                          .has_next = has_next,
                                          .word = classes[i]};
    release_rule_cc::ClaimToken(k, std::make_index_sequence<release_rule_cc::kReleaseSteps.size()>());
  }
}

}  // namespace medianame::rules
