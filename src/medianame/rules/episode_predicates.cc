/*
 * Answers small questions about one parsed path: which evidence stands before, at or after a
 * token, whether the rest of a segment is only noise, and whether a piece of text looks like a
 * title, a number or a tag. Segments hold tokens with byte offsets into Stem, and evidence records
 * point back to them by segment index and token start. The evidence tests see only what has been
 * recorded so far, so the same call can answer differently once more evidence is added. The text
 * tests build on one another, from bare numbers up to whole titles. Several results are views into
 * the caller's text and must not outlive it.
 */
#include "medianame/rules/episode_predicates.h"

#include <algorithm>
#include <array>

#include "medianame/brackets/blocks.h"
#include "medianame/chars.h"
#include "medianame/rule_ids.h"
#include "medianame/rules/patterns.h"
#include "medianame/rules/registry.h"
#include "medianame/rules/release_rule.h"
#include "medianame/rules/shared_tests.h"
#include "medianame/wordlists.h"
#include "util/text.h"
#include "util/utf8.h"

namespace medianame::rules {

using model::EvidenceKind;

namespace {
namespace episode_predicates_cc {

// Compares whole strings byte for byte, so callers trim, and lower where case matters, before they
// ask.
template <size_t N>
bool InList(const std::array<std::string_view, N>& list, std::string_view text) {
  for (std::string_view word : list) {
    if (word == text) return true;
  }
  return false;
}

// Matches anywhere inside the text, unlike InList, so a word buried in a longer token counts.
template <size_t N>
bool ContainsAny(std::string_view text, const std::array<std::string_view, N>& words) {
  for (std::string_view word : words) {
    if (text.find(word) != std::string_view::npos) return true;
  }
  return false;
}

// Entries in this and the other Latin lists are lower case because the lookups lower the text
// first; an entry with a capital would not match.
constexpr std::array<std::string_view, 25> kTechFragments = {
    "bd",  "dd",  "dl",  "nf",  "aac",  "ac3",  "av1",  "avc",  "blu",  "ddp",   "dts",   "dvd",   "hbo",
    "max", "ray", "rip", "web", "amzn", "dsnp", "eac3", "flac", "hevc", "remux", "viutv", "truehd"};
constexpr std::array<std::string_view, 8> kLikelyGroupPrefixes = {
    "vcb", "hysub", "lilith", "coalgirls", "philosophy", "vcb-studio", "lilith-raws", "philosophy-raws"};
// Kept as text and compared whole, so "720" is found but "0720" and "720v2" are not.
constexpr std::array<std::string_view, 9> kResolutionNumbers = {"360",  "480",  "540",  "576", "720",
                                                                "1080", "1440", "2160", "4320"};
// Matched against a whole trimmed token: "上" counts as a continuation, while a longer word that
// merely starts with it does not.
constexpr std::array<std::string_view, 15> kContinuationWords = {
    "上", "下", "中", "前", "后", "完", "终", "上篇", "上编", "下篇", "下编", "前篇", "前编", "后篇", "后编"};
// IsGenericComposeParentTitle removes spaces before it looks here, so an entry containing a space
// could not match.
constexpr std::array<std::string_view, 9> kGenericFolderTitles = {
    "tv", "media", "movies", "下载", "电影", "动画片", "电视剧", "纪录片", kDownloadToolFolder};
constexpr std::array<std::string_view, 5> kGenericFolderSuffixes = {"目录", "文件夹", "folder", "dir", "directory"};
constexpr std::array<std::string_view, 7> kPackagingWords = {"中字", "字幕", "无水印", "国语", "粤语", "英语", "日语"};
constexpr std::array<std::string_view, 11> kCollectionMetaWords = {"版",   "配",   "播出", "一致", "重置", "国语",
                                                                   "日语", "合集", "全集", "总集", "收藏"};
constexpr std::array<std::string_view, 5> kCollectionParentWords = {"总合集", "全集", "合集", "总集", "收藏版"};

// Marks such as &, + and ~ are left out on purpose of the split: they stay inside a field instead
// of ending it.
bool IsFieldSeparator(char32_t cp) {
  switch (cp) {
    case '.':
    case '_':
    case '-':
    case '[':
    case ']':
    case '(':
    case ')':
    case '{':
    case '}':
    case U'【':
    case U'】':
    case U'（':
    case U'）':
    case ',':
    case ':':
    case U'：':
    case ';':
    case U'；':
    case '|':
    case '/':
    case '\\':
      return true;
    default:
      return util::IsSpace(cp);
  }
}

bool InSegmentRange(const model::Segment& seg, int t) { return t >= 0 && t < static_cast<int>(seg.Tokens.size()); }

// Scans the evidence in full until one record of segment s fits, so it relies on no ordering of
// the records.
template <typename Pred>
bool AnyEvidence(const model::ParseContext& ctx, int s, Pred pred) {
  for (const model::Evidence& ev : ctx.Evidence) {
    if (ev.Segment == s && pred(ev)) return true;
  }
  return false;
}

// Tests the tokens from t to the end. A start at or past the end gives false, so an empty tail
// does not count as a tail that passes.
template <typename TokenOk>
bool TailAll(const model::Segment& seg, int t, TokenOk ok) {
  if (!InSegmentRange(seg, t)) return false;
  for (int i = t; i < static_cast<int>(seg.Tokens.size()); ++i) {
    if (!ok(i)) return false;
  }
  return true;
}

std::string_view CutPrefix(std::string_view text, std::string_view prefix) {
  return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

}  // namespace episode_predicates_cc
}  // namespace

// Searches from the back, so the last file segment wins; with no file segment the last segment
// stands in for it.
const model::Segment& FileSegment(const model::ParseContext& ctx) {
  // Allocated once and not deleted, so the returned reference stays valid even when the path has
  // no segments.
  static const model::Segment* empty = new model::Segment;
  for (auto it = ctx.Segments.rbegin(); it != ctx.Segments.rend(); ++it) {
    if (it->IsFile) return *it;
  }
  return ctx.Segments.empty() ? *empty : ctx.Segments.back();
}

// Writes *parent only when it returns true. The first segment has no parent, and a parent that is
// a file or has no tokens is refused.
bool ImmediateParentSegment(const model::ParseContext& ctx, const model::Segment& file, const model::Segment** parent) {
  int index = file.Index - 1;
  // Rejects an index outside the segment list before it is used to read ctx.Segments.
  if (file.Index < 1 || file.Index > static_cast<int>(ctx.Segments.size()) - 1) return false;
  const model::Segment& seg = ctx.Segments[index];
  if (seg.Tokens.empty() || seg.IsFile) return false;
  *parent = &seg;
  return true;
}

// Looks only at segments before index, so a season mark in the segment itself does not count as
// context.
bool HasSeasonContext(const model::ParseContext& ctx, int index) {
  for (const model::Evidence& ev : ctx.Evidence) {
    if ((ev.Kind == EvidenceKind::kSeason || ev.Kind == EvidenceKind::kEpisodeRange) && ev.Segment < index) return true;
  }
  return false;
}

// Strictly after t; a year on t itself is the business of HasYearEvidenceAt.
bool HasYearAfter(const model::ParseContext& ctx, int s, int t) {
  return episode_predicates_cc::AnyEvidence(
      ctx, s, [t](const model::Evidence& ev) { return ev.Kind == EvidenceKind::kYear && ev.TokenStart > t; });
}

bool HasYearEvidenceAt(const model::ParseContext& ctx, int s, int t) {
  return episode_predicates_cc::AnyEvidence(
      ctx, s, [t](const model::Evidence& ev) { return ev.Kind == EvidenceKind::kYear && ev.TokenStart == t; });
}

bool HasReleaseBefore(const model::ParseContext& ctx, int s, int t) {
  return episode_predicates_cc::AnyEvidence(
      ctx, s, [t](const model::Evidence& ev) { return ev.Kind == EvidenceKind::kRelease && ev.TokenStart < t; });
}

// Edition and language marks do not end a title here, nor does a release mark inside a bracket
// block. InBracketBlock reads the token at ev.TokenStart, so it is tested last, once the segment
// is known to match.
bool HasTitleEndingReleaseBefore(const model::ParseContext& ctx, const model::Segment& seg, int t) {
  return episode_predicates_cc::AnyEvidence(ctx, seg.Index, [&](const model::Evidence& ev) {
    return ev.Kind == EvidenceKind::kRelease && ev.TokenStart < t && ev.Rule != rule_id::kReleaseEdition &&
           ev.Rule != rule_id::kReleaseLanguage && !InBracketBlock(ctx, seg, ev.TokenStart);
  });
}

// A year ends the title only from the second token on: at token 0 there is no title in front of it
// to end.
bool IsInReleaseTail(const model::ParseContext& ctx, const model::Segment& seg, int t) {
  return HasTitleEndingReleaseBefore(ctx, seg, t) ||
         episode_predicates_cc::AnyEvidence(ctx, seg.Index, [t](const model::Evidence& ev) {
           return ev.Kind == EvidenceKind::kYear && ev.TokenStart >= 1 && ev.TokenStart < t;
         });
}

bool HasReleaseAfter(const model::ParseContext& ctx, int s, int t) {
  return episode_predicates_cc::AnyEvidence(
      ctx, s, [t](const model::Evidence& ev) { return ev.Kind == EvidenceKind::kRelease && ev.TokenStart > t; });
}

bool HasEpisodeEvidenceAt(const model::ParseContext& ctx, int s, int t) {
  return episode_predicates_cc::AnyEvidence(
      ctx, s, [t](const model::Evidence& ev) { return ev.Kind == EvidenceKind::kEpisode && ev.TokenStart == t; });
}

bool HasSpecialEvidence(const model::ParseContext& ctx, int s) {
  return episode_predicates_cc::AnyEvidence(
      ctx, s, [](const model::Evidence& ev) { return ev.Kind == EvidenceKind::kSpecial; });
}

bool HasReleaseOrYearEvidence(const model::ParseContext& ctx, int s) {
  return episode_predicates_cc::AnyEvidence(ctx, s, [](const model::Evidence& ev) {
    return ev.Kind == EvidenceKind::kRelease || ev.Kind == EvidenceKind::kYear;
  });
}

// Gives the lowest token index at or after from that carries year, release or special evidence, or
// the token count when there is none. Episode evidence does not stop the tail.
int FirstFileTailBoundary(const model::ParseContext& ctx, const model::Segment& seg, int from) {
  int boundary = static_cast<int>(seg.Tokens.size());
  for (const model::Evidence& ev : ctx.Evidence) {
    if (ev.Segment != seg.Index || ev.TokenStart < from) continue;
    if (ev.Kind != EvidenceKind::kYear && ev.Kind != EvidenceKind::kRelease && ev.Kind != EvidenceKind::kSpecial)
      continue;
    boundary = std::min(boundary, ev.TokenStart);
  }
  return boundary;
}

// Evidence weaker than 80 is ignored here; HasAnyEpisodeEvidenceAtSegment looks at the episode
// value instead of the strength.
bool HasStrongEpisodeEvidenceAtSegment(const model::ParseContext& ctx, int s) {
  return episode_predicates_cc::AnyEvidence(
      ctx, s, [](const model::Evidence& ev) { return ev.Kind == EvidenceKind::kEpisode && ev.Strength >= 80; });
}

// Episode evidence with value 0 does not count.
bool HasAnyEpisodeEvidenceAtSegment(const model::ParseContext& ctx, int s) {
  return episode_predicates_cc::AnyEvidence(
      ctx, s, [](const model::Evidence& ev) { return ev.Kind == EvidenceKind::kEpisode && ev.IntValue >= 1; });
}

// Returns a view of the leading digits, or an empty one if the text is not a bare number: "01v2"
// gives "01", "01x" gives nothing. It does not trim, so callers do.
std::string_view BareNumberDigits(std::string_view text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The count may reach five, one past the limit, so that "12345" is seen as too long and refused
  // instead of being cut to "1234".
  size_t n = 0;
  while (n < text.size() && n < 5 && digit(text[n])) ++n;
  if (n == 0 || n > 4) return {};
  // What follows the digits is nothing or a version mark: v or V, then digits.
  std::string_view mark = text.substr(n);
  // The size test is needed because all_of is true for an empty range; without it a lone v, as in
  // "12v", would pass.
  if (!mark.empty() &&
      (mark.size() < 2 || (mark[0] != 'v' && mark[0] != 'V') || !std::all_of(mark.begin() + 1, mark.end(), digit))) {
    return {};
  }
  return text.substr(0, n);
}

bool IsBareNumber(std::string_view text) { return !BareNumberDigits(Trim(text)).empty(); }

// Walks the token once and must consume all of it. It fills season, first episode and range end,
// the last left empty for a single episode: "S01E02-E04v2" gives "01", "02" and "04". The parts
// are views into text, and on false some may already have been overwritten, so read them only
// after true.
bool ParseSeasonEpisode(std::string_view text, std::array<std::string_view, 3>& parts) {
  auto digits = [&](size_t from) {
    size_t n = from;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    return n - from;
  };
  // Setting bit 0x20 folds an ASCII capital onto its small letter. The bounds check lets the
  // parser probe past the end of the text and simply get false.
  auto is = [&](size_t at, char lower) { return at < text.size() && (text[at] | 0x20) == lower; };
  // The s in either case, or the long s that folds onto it.
  size_t at = is(0, 's') ? 1 : text.starts_with("\xC5\xBF") ? 2 : 0;
  // The long s takes two bytes in UTF-8, hence the offset 2; zero means that neither form was
  // found.
  if (at == 0) return false;
  // One to four season digits (S2009E09 is season 2009), then e or ep.
  const size_t season = digits(at);
  if (season < 1 || season > 4 || !is(at + season, 'e')) return false;
  parts[0] = text.substr(at, season);
  at += season + 1;
  if (is(at, 'p')) ++at;
  // Up to five episode digits; a range needs a dash, a tilde or an e first.
  const size_t run = digits(at);
  if (run < 1 || run > 5) return false;
  parts[1] = text.substr(at, run);
  parts[2] = {};
  at += run;
  // A v here starts the version mark, so the range step is skipped and the check at the end
  // handles it.
  if (at < text.size() && !is(at, 'v')) {
    // A range after a dash, a tilde or an e (or a dash then an e), or a
    // list after an ampersand ("S01E02&3&4").
    size_t from = at;
    if (text[from] == '-' || text[from] == '~' || text[from] == '&') ++from;
    if (is(from, 'e')) ++from;
    const size_t last = digits(from);
    // With from still equal to at no separator was read, as in "S01E02x"; a separator with no
    // digits behind it, as in "S01E02-", is refused as well.
    if (from == at || last < 1 || last > 4) return false;
    parts[2] = text.substr(from, last);
    at = from + last;
    // "S03E01E02E03": further episodes, the last of them the range's end.
    while ((is(at, 'e') || (at < text.size() && text[at] == '&')) && digits(at + 1) >= 1 && digits(at + 1) <= 4) {
      // Each turn overwrites the range end, so "S03E01E02E03" yields "01" and "03". A run of five
      // or more digits stops the loop, and the leftover text then fails the version check below.
      parts[2] = text.substr(at + 1, digits(at + 1));
      at += 1 + parts[2].size();
    }
  }
  // A version mark may end the token: v and one or two digits.
  if (at == text.size()) return true;
  // The length must come out exactly at the end: "S01E02v2" passes, while "S01E02v123" and
  // "S01E02v2x" fail.
  const size_t version = digits(at + 1);
  return is(at, 'v') && version >= 1 && version <= 2 && at + 1 + version == text.size();
}

// Drops any version mark, so "05v2" is 5. Other text reaches Atoi as an empty view, so test
// IsBareNumber first where the difference matters.
int BareNumberValue(std::string_view text) { return Atoi(BareNumberDigits(Trim(text))); }

// Covers from up to but not including to, clamped to the tokens. Blank tokens are dropped, so
// positions in the result need not match token indexes.
std::vector<std::string> TokenTexts(const std::vector<model::Token>& tokens, int from, int to) {
  std::vector<std::string> out;
  for (int i = std::max(from, 0); i < to && i < static_cast<int>(tokens.size()); ++i) {
    std::string_view t = Trim(tokens[i].Text);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

std::string JoinTokenTexts(const std::vector<model::Token>& tokens, int from, int to) {
  return std::string(Trim(util::Join(TokenTexts(tokens, from, to), " ")));
}

// Joins the tokens before the earliest year, episode, release or special evidence. Season evidence
// does not cut the title, and evidence on token 0 leaves it empty.
std::string VisibleSegmentTitle(const model::ParseContext& ctx, const model::Segment& seg) {
  int limit = static_cast<int>(seg.Tokens.size());
  for (const model::Evidence& ev : ctx.Evidence) {
    if (ev.Segment != seg.Index) continue;
    if (ev.Kind == EvidenceKind::kYear || ev.Kind == EvidenceKind::kEpisode || ev.Kind == EvidenceKind::kRelease ||
        ev.Kind == EvidenceKind::kSpecial) {
      limit = std::min(limit, ev.TokenStart);
    }
  }
  return JoinTokenTexts(seg.Tokens, 0, limit);
}

std::string CleanedComposeParentTitle(const model::ParseContext& ctx, const model::Segment& seg) {
  std::string visible = VisibleSegmentTitle(ctx, seg);
  // The title is a view into visible or seg.Stem, so visible has to stay alive until the copy on
  // return.
  std::string_view title = visible.empty() ? Trim(seg.Stem) : Trim(visible);
  title = episode_predicates_cc::CutPrefix(title, "国产剧集 ");
  title = episode_predicates_cc::CutPrefix(title, "国配剧集 ");
  // The space is part of the match: "Title 2K" becomes "Title", while "Title2K" is kept. Three
  // bytes are cut, the length of " 2k".
  if (Lower(title).ends_with(" 2k")) title = Trim(title.substr(0, title.size() - 3));
  return std::string(Trim(title));
}

// A neighbour that reads as a year is ignored, and so is one across a spaced hyphen: beside "05",
// the 2 counts in "Title 2 05" but not in "Title 2 - 05".
bool HasAdjacentNumericToken(const model::Segment& seg, int t, int year) {
  auto numeric = [&](int i) {
    return episode_predicates_cc::InSegmentRange(seg, i) && IsBareNumber(seg.Tokens[i].Text) &&
           !IsReasonableYear(seg.Tokens[i].Text, year);
  };
  return (numeric(t - 1) && !HasSpacedHyphenBefore(seg, t)) || (numeric(t + 1) && !HasSpacedHyphenBefore(seg, t + 1));
}

// Returns the raw stem text between token t and the one before it. The result is also empty for
// the first token, an index out of range or offsets that do not fit the stem, so empty does not
// prove that the tokens touch.
std::string_view GapBefore(const model::Segment& seg, int t) {
  if (t < 1 || !episode_predicates_cc::InSegmentRange(seg, t)) return {};
  int from = seg.Tokens[t - 1].End;
  int to = seg.Tokens[t].Start;
  if (from > to || to > static_cast<int>(seg.Stem.size())) return {};
  return std::string_view(seg.Stem).substr(from, to - from);
}

// The hyphen needs the same filler on both sides, so "Title-01" is not matched;
// HasHyphenBeforeToken accepts that looser form.
bool HasSpacedHyphenBefore(const model::Segment& seg, int t) {
  std::string_view gap = GapBefore(seg, t);
  return gap.find(" - ") != std::string_view::npos || gap.find("_-_") != std::string_view::npos ||
         gap.find(".-.") != std::string_view::npos;
}

// Any token that is not blank among the first count will do, even a number.
bool HasTitleBefore(const model::Segment& seg, int count) {
  for (int i = 0; i < count && i < static_cast<int>(seg.Tokens.size()); ++i) {
    if (!Trim(seg.Tokens[i].Text).empty()) return true;
  }
  return false;
}

bool HasHyphenBeforeToken(const model::Segment& seg, int t) {
  return GapBefore(seg, t).find('-') != std::string_view::npos;
}

bool HasPlainTitleAfter(const model::Segment& seg, int t, int year) {
  for (int i = t + 1; i < static_cast<int>(seg.Tokens.size()); ++i) {
    if (LooksLikeTitleToken(seg.Tokens[i].Text, year)) return true;
  }
  return false;
}

// Includes a but not b, and clamps both ends to the tokens.
bool HasVisibleTitleTokenBetween(const model::Segment& seg, int a, int b, int year) {
  int end = std::min(b, static_cast<int>(seg.Tokens.size()));
  for (int i = std::max(a, 0); i < end; ++i) {
    if (LooksLikeTitleToken(seg.Tokens[i].Text, year)) return true;
  }
  return false;
}

// Looks for a title word between token t and the next release mark, or the end of the segment if
// no release follows.
bool HasTitleBeforeRelease(const model::ParseContext& ctx, const model::Segment& seg, int t) {
  int stop = static_cast<int>(seg.Tokens.size());
  for (const model::Evidence& ev : ctx.Evidence) {
    if (ev.Segment == seg.Index && ev.Kind == EvidenceKind::kRelease && ev.TokenStart > t) {
      stop = std::min(stop, ev.TokenStart);
    }
  }
  // Bracket blocks hold tags, and after "Title - 01" the next " - " opens
  // the episode's own title.
  const bool after_hyphen = HasSpacedHyphenBefore(seg, t) || HasSpacedHyphenBefore(seg, t + 1);
  for (int i = t + 1; i < stop && i < static_cast<int>(seg.Tokens.size()); ++i) {
    // In "Title 01 - Name" the hyphen before token t + 1 ends the search at once, giving false; in
    // "Title 01 Name" the search goes on and can find the word.
    if (InBracketBlock(ctx, seg, i) || (after_hyphen && HasSpacedHyphenBefore(seg, i))) break;
    std::string lower = Lower(Trim(seg.Tokens[i].Text));
    // These words mark a last episode; without the skip they would pass as title words.
    if (lower == "end" || lower == "final") continue;
    if (LooksLikeInterveningTitleToken(seg.Tokens[i].Text, ctx.CurrentYear)) return true;
  }
  return false;
}

// The token must lie wholly inside the block's content. There is no range check on t, so callers
// must pass a valid token index.
bool InBracketBlock(const model::ParseContext& ctx, const model::Segment& seg, int t) {
  for (const model::Block& b : ctx.SegmentBlocks(seg.Index)) {
    if (seg.Tokens[t].Start >= b.ContentStart && seg.Tokens[t].End <= b.ContentEnd) return true;
  }
  return false;
}

// Recognises a season and episode run together and then repeated in brackets: in "105[05]", 105 %
// 100 is 5 and equals the bracketed 5. A code such as 200 leaves 0 and is refused.
bool IsSeasonCodeWithRepeatedEpisode(const model::ParseContext& ctx, const model::Segment& seg, int t) {
  if (t + 1 >= static_cast<int>(seg.Tokens.size())) return false;
  const std::string_view code = Trim(seg.Tokens[t].Text);
  const std::string_view repeat = Trim(seg.Tokens[t + 1].Text);
  if (code.size() != 3 || !IsBareNumber(code) || !IsBareNumber(repeat) || !InBracketBlock(ctx, seg, t + 1)) {
    return false;
  }
  const int n = BareNumberValue(code);
  return n % 100 >= 1 && BareNumberValue(repeat) == n % 100;
}

// Skips end marks right after t, then requires every later token to sit in a bracket block. Both
// "12 END" and "12 [1080p]" pass.
bool HasOnlyBlocksOrEndAfter(const model::ParseContext& ctx, const model::Segment& seg, int t) {
  const int n = static_cast<int>(seg.Tokens.size());
  int i = t + 1;
  while (i < n && (Lower(Trim(seg.Tokens[i].Text)) == "end" || Lower(Trim(seg.Tokens[i].Text)) == "final")) ++i;
  // Nothing at all follows t, neither an end mark nor a block, and that does not count.
  if (i == t + 1 && i == n) return false;
  for (; i < n; ++i) {
    if (!InBracketBlock(ctx, seg, i)) return false;
  }
  return true;
}

// Here count is the number of tokens in front of the candidate number. With a known leading group,
// a title word must stand between the group's end and that number; otherwise the first token
// itself has to look like a group name.
bool HasBracketSceneContext(const model::ParseContext& ctx, const model::Segment& seg, int count) {
  if (count < 2) return false;
  const model::Leading& leading = ctx.SegmentLeading(seg.Index);
  if (!leading.Group.empty()) return HasVisibleTitleTokenBetween(seg, leading.TokenEnd, count, ctx.CurrentYear);
  if (seg.Tokens.empty()) return false;
  const std::string& first = seg.Tokens[0].Text;
  if (first.find('&') != std::string::npos || first.find('-') != std::string::npos || IsLikelyGroupPrefix(first)) {
    return HasTitleBefore(seg, count);
  }
  return false;
}

// Here and in the two wider tests below, t is the first token of the tail, and a tail with no
// tokens gives false through TailAll.
bool HasOnlySiteNoiseTail(const model::ParseContext& ctx, const model::Segment& seg, int t) {
  return episode_predicates_cc::TailAll(
      seg, t, [&](int i) { return IsMasked(ctx, seg.Index, i) || IsSiteNoiseToken(seg.Tokens, i); });
}

bool HasOnlyReleaseOrSiteNoiseTail(const model::ParseContext& ctx, const model::Segment& seg, int t) {
  return episode_predicates_cc::TailAll(seg, t, [&](int i) {
    return IsMasked(ctx, seg.Index, i) || IsSiteNoiseToken(seg.Tokens, i) ||
           LooksLikeComposePackagingToken(seg.Tokens[i].Text);
  });
}

bool HasOnlyYearReleaseOrSiteNoiseTail(const model::ParseContext& ctx, const model::Segment& seg, int t) {
  return episode_predicates_cc::TailAll(seg, t, [&](int i) {
    return IsMasked(ctx, seg.Index, i) || HasYearEvidenceAt(ctx, seg.Index, i) || IsSiteNoiseToken(seg.Tokens, i) ||
           LooksLikeComposePackagingToken(seg.Tokens[i].Text);
  });
}

// Accepts a run of continuation words at t, followed by nothing or by a release tail.
bool HasOnlyAttachedEpisodeContinuationOrReleaseTail(const model::ParseContext& ctx, const model::Segment& seg, int t) {
  if (!episode_predicates_cc::InSegmentRange(seg, t)) return false;
  int n = static_cast<int>(seg.Tokens.size());
  int end = t;
  while (end < n && IsAttachedEpisodeContinuationToken(seg.Tokens[end].Text)) ++end;
  if (end == t) return HasOnlyReleaseOrSiteNoiseTail(ctx, seg, t);
  // Needed because the tail test returns false for a start past the last token, although a run
  // that reaches the end is acceptable.
  if (end == n) return true;
  return HasOnlyReleaseOrSiteNoiseTail(ctx, seg, end);
}

// Noise spreads to neighbours: a token counts if it holds "www", is a domain suffix or stands
// before one, or follows "www" by one or two places. For the last token IsSiteDomainSuffixToken is
// handed an index one past the end, so it has to cope with that.
bool IsSiteNoiseToken(const std::vector<model::Token>& tokens, int t) {
  if (t < 0 || t >= static_cast<int>(tokens.size())) return false;
  std::string lower = Lower(Trim(tokens[t].Text));
  if (lower.empty()) return false;
  auto has_www = [&](int j) { return j >= 0 && Lower(Trim(tokens[j].Text)).find("www") != std::string::npos; };
  return lower.find("www") != std::string::npos || IsSiteDomainSuffixToken(tokens, t) ||
         IsSiteDomainSuffixToken(tokens, t + 1) || has_www(t - 1) || has_www(t - 2);
}

bool IsTechFragmentToken(std::string_view text) {
  return episode_predicates_cc::InList(episode_predicates_cc::kTechFragments, Lower(Trim(text)));
}
bool IsLikelyGroupPrefix(std::string_view text) {
  return episode_predicates_cc::InList(episode_predicates_cc::kLikelyGroupPrefixes, Lower(Trim(text)));
}
bool IsResolutionLikeEpisodeNumber(std::string_view text) {
  return episode_predicates_cc::InList(episode_predicates_cc::kResolutionNumbers, Lower(Trim(text)));
}
bool IsAttachedEpisodeContinuationToken(std::string_view text) {
  return episode_predicates_cc::InList(episode_predicates_cc::kContinuationWords, Trim(text));
}

// Lets through letters, spaces and a few joining marks, and asks for at least one ASCII letter.
// Text with CJK is refused at the start.
bool LooksLikeLeadingBracketGroupCandidate(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty() || ContainsCJK(t)) return false;
  bool ok = true;
  bool ascii_letter = false;
  util::ForEachRune(t, [&](char32_t cp, size_t, size_t) {
    if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) ascii_letter = true;
    bool allowed =
        IsLetterRune(cp) || util::IsSpace(cp) || cp == '-' || cp == '_' || cp == '&' || cp == '+' || cp == '.';
    ok = ok && allowed;
  });
  return ok && ascii_letter;
}

// The bare number test comes before the letter test because "12v2" contains a letter and would
// otherwise pass as a title.
bool LooksLikeTitleToken(std::string_view text, int year) {
  std::string_view t = Trim(text);
  if (t.empty() || IsBareNumber(t) || IsReasonableYear(t, year)) return false;
  return ContainsLetter(t);
}

// Stricter than LooksLikeTitleToken: a single digit anywhere or a known tech fragment rules the
// token out.
bool LooksLikeInterveningTitleToken(std::string_view text, int year) {
  std::string_view t = Trim(text);
  if (t.empty() || IsTechFragmentToken(t) || ContainsDigit(t)) return false;
  return LooksLikeTitleToken(t, year);
}

namespace {
namespace episode_predicates_cc {

// Calls f on each field of TitleFields(text) in turn until f returns true;
// true when one did.
template <typename F>
bool AnyTitleField(std::string_view text, F f) {
  // Holds npos between fields, so a run of separators produces no empty fields.
  size_t start = std::string_view::npos;
  for (size_t pos = 0; pos < text.size();) {
    const util::Rune r = util::DecodeRune(text, pos);
    if (IsFieldSeparator(r.cp)) {
      if (start != std::string_view::npos && f(text.substr(start, pos - start))) return true;
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = pos;
    }
    // Steps by the decoded length, so a mark of several bytes such as 【 is passed whole and the
    // slices keep to character boundaries.
    pos += r.len;
  }
  // The last field has no separator after it, so it is handed over here.
  return start != std::string_view::npos && f(text.substr(start));
}

}  // namespace episode_predicates_cc
}  // namespace

std::vector<std::string_view> TitleFields(std::string_view text) {
  std::vector<std::string_view> out;
  episode_predicates_cc::AnyTitleField(text, [&](std::string_view field) {
    out.push_back(field);
    // Returning false keeps the walk going, so all the fields are collected.
    return false;
  });
  return out;
}

// One title-like field is enough. Splitting first matters: "12v2-01" as a whole has a letter, but
// its fields "12v2" and "01" are both bare numbers, so it is no title.
bool LooksLikeEpisodeTitle(std::string_view text, int year) {
  return episode_predicates_cc::AnyTitleField(
      text, [year](std::string_view field) { return LooksLikeTitleToken(field, year); });
}

bool LooksLikeAttachedEpisodeTitleSuffix(std::string_view text, int year) {
  std::string_view t = Trim(text);
  if (t.empty() || !LooksLikeEpisodeTitle(t, year)) return false;
  std::string lower = Lower(t);
  // Frame rates contain letters and would otherwise pass as a title.
  if (lower.find("fps") != std::string::npos || lower.find("帧") != std::string::npos) return false;
  // Drops a single ASCII letter. A lone CJK character takes several bytes, so this size test
  // leaves it alone.
  if (t.size() == 1 && ((t[0] >= 'a' && t[0] <= 'z') || (t[0] >= 'A' && t[0] <= 'Z'))) return false;
  return !LooksLikeComposePackagingToken(t) && !IsTechFragmentToken(t);
}

bool LooksLikeComposePackagingToken(std::string_view text) {
  std::string_view t = Trim(text);
  return !t.empty() && episode_predicates_cc::ContainsAny(Lower(t), episode_predicates_cc::kPackagingWords);
}

// Each field must be a packaging word, a tech fragment or a resolution number: "web-dl.1080"
// splits into three such fields and passes. The walk stops at the first field that is something
// else.
bool LooksLikePackagingOnlyTitle(std::string_view text) {
  bool any = false;
  const bool other = episode_predicates_cc::AnyTitleField(Trim(text), [&](std::string_view field) {
    std::string_view f = Trim(field);
    if (f.empty()) return false;
    any = true;
    return !LooksLikeComposePackagingToken(f) && !IsTechFragmentToken(f) && !IsResolutionLikeEpisodeNumber(f);
  });
  // Without any, text made only of separators would pass, since no field would contradict it.
  return any && !other;
}

// Removes spaces and case before comparing, so "TV Folder" becomes "tvfolder" and matches the
// suffix "folder".
bool IsGenericComposeParentTitle(std::string_view text) {
  std::string prepared;
  for (char c : Trim(text)) {
    if (c != ' ') prepared.push_back(c);
  }
  prepared = Lower(prepared);
  if (episode_predicates_cc::InList(episode_predicates_cc::kGenericFolderTitles, prepared)) return true;
  for (std::string_view suffix : episode_predicates_cc::kGenericFolderSuffixes) {
    if (std::string_view(prepared).ends_with(suffix)) return true;
  }
  return false;
}

// Keeps only letters, digits and CJK characters, so titles that differ in case, spacing or
// punctuation compare equal. Text with none of these gives an empty string.
std::string ComparableEpisodeSeriesTitle(std::string_view text) {
  std::string lower = Lower(Trim(text));
  std::string out;
  util::ForEachRune(lower, [&](char32_t cp, size_t pos, size_t len) {
    if (IsLetterRune(cp) || IsDigitRune(cp) || IsCJKScriptRune(cp)) out.append(lower, pos, len);
  });
  return out;
}

// Ignores case and outer spaces only; inner punctuation must agree, unlike in
// ContainsEpisodeSeriesTitle.
bool SameEpisodeSeriesTitle(std::string_view a, std::string_view b) {
  std::string_view ta = Trim(a);
  std::string_view tb = Trim(b);
  return !ta.empty() && !tb.empty() && util::EqualFold(ta, tb);
}

// The order matters: it asks whether a contains b.
bool ContainsEpisodeSeriesTitle(std::string_view a, std::string_view b) {
  std::string ca = ComparableEpisodeSeriesTitle(a);
  std::string cb = ComparableEpisodeSeriesTitle(b);
  // An empty string is found in any other, so both sides are checked first.
  return !ca.empty() && !cb.empty() && ca.find(cb) != std::string::npos;
}

// Starts at token 1 because a title has to come before the count. The first count found wins, and
// *start is left alone on false.
bool CollectionCountTailStart(const model::Segment& seg, int* start) {
  if (seg.Tokens.size() < 2) return false;
  for (size_t i = 1; i < seg.Tokens.size(); ++i) {
    if (IsEpisodeCount(Trim(seg.Tokens[i].Text))) {
      *start = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

bool LooksLikeCollectionMetaToken(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty()) return false;
  return IsEpisodeCount(t) || Patterns().cjk_episode.Test(t) ||
         episode_predicates_cc::ContainsAny(t, episode_predicates_cc::kCollectionMetaWords);
}

bool IsPureCJKSeasonToken(std::string_view text) {
  std::string_view t = Trim(text);
  return !t.empty() && Patterns().cjk_season.TestWhole(t);
}

// Tells whether a folder name holds only season, range or count information and no title. It tries
// the whole stem first, then the tokens, where the first must be a count or a season and the rest
// must be meta words.
bool IsCollectionMetaOnlySegment(const model::Segment& seg) {
  std::string_view stem = Trim(seg.Stem);
  if (seg.IsFile || stem.empty()) return false;
  // The MayBe checks run first and gate the patterns, so one that turned away text its pattern
  // accepts would change the result.
  if ((MayBeEpisodeRange(stem) && Patterns().episode_range.Test(stem)) ||
      (MayBeSeasonOnlyFolder(stem) && Patterns().season_only_folder.Test(stem))) {
    return true;
  }
  if (seg.Tokens.empty()) return false;
  // True when there is no second token, so a folder with just an episode count passes.
  auto rest_is_meta = [&] {
    for (size_t i = 1; i < seg.Tokens.size(); ++i) {
      if (!LooksLikeCollectionMetaToken(seg.Tokens[i].Text)) return false;
    }
    return true;
  };
  std::string_view first = Trim(seg.Tokens[0].Text);
  if (IsEpisodeCount(first)) return rest_is_meta();
  if (IsPureCJKSeasonToken(first)) return seg.Tokens.size() == 1 || rest_is_meta();
  return false;
}

// Generic folder names are ruled out first: "合集目录" contains "合集" but ends in "目录", so it is not a
// collection title.
bool LooksLikeCollectionParentTitle(std::string_view text) {
  std::string_view t = Trim(text);
  return !t.empty() && !IsGenericComposeParentTitle(t) &&
         episode_predicates_cc::ContainsAny(t, episode_predicates_cc::kCollectionParentWords);
}

// Splits a season number off the end of a Han title, as in "某剧2" for season 2. Every failed check
// returns a default ParentSeason, and the title is copied, so the result does not depend on text.
ParentSeason AttachedArabicParentSeason(std::string_view text, int year) {
  std::array<std::string_view, 2> groups;
  if (!Patterns().title_season_digits.Find(Trim(text), groups)) return {};
  std::string_view title = Trim(groups[0]);
  int season = Atoi(groups[1]);
  // Numbers above 20 are left as part of the name instead of being taken for a season.
  if (season < 1 || season > 20 || title.empty()) return {};
  char32_t last = LastRune(title);
  // A digit or joining mark before the number means that it is part of a longer number or set
  // apart from the title, not attached to it.
  if (IsDigitRune(last) || last == '.' || last == '_' || last == '-' || last == '~') return {};
  if (IsGenericComposeParentTitle(title) || !LooksLikeEpisodeTitle(title, year) || !ContainsHan(title)) return {};
  return ParentSeason{season, std::string(title), true};
}

}  // namespace medianame::rules
