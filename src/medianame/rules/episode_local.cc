#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "medianame/brackets/blocks.h"
#include "medianame/chars.h"
#include "medianame/rule_ids.h"
#include "medianame/rules/episode_predicates.h"
#include "medianame/rules/episode_rule.h"
#include "medianame/rules/patterns.h"
#include "medianame/rules/shared_tests.h"
#include "medianame/rules/word_classes.h"
#include "util/utf8.h"

namespace medianame::rules {

using model::EvidenceKind;

namespace {
namespace episode_local_cc {

constexpr std::array<std::string_view, 9> kRomanSeasonSuffixes = {"480p",  "576p", "720p", "1080p", "2160p",
                                                                  "4320p", "2k",   "4k",   "8k"};

int UnicodeRomanSeasonValue(char32_t cp) {
  return cp >= 0x2160 && cp <= 0x2169 ? static_cast<int>(cp - 0x2160) + 1 : 0;
}

bool IsCJKNumeral(char32_t cp) {
  if (cp >= '0' && cp <= '9') return true;
  switch (cp) {
    case U'一':
    case U'二':
    case U'三':
    case U'四':
    case U'五':
    case U'六':
    case U'七':
    case U'八':
    case U'九':
    case U'十':
    case U'百':
    case U'零':
    case U'〇':
    case U'两':
      return true;
    default:
      return false;
  }
}

bool IsEpisodeMarkerEnd(char32_t cp) { return cp == U'集' || cp == U'话' || cp == U'話' || cp == U'回'; }

void AddSeason(model::ParseContext& ctx, int segment, int start, int end, std::string value, int season,
               const rule_id::RuleRow& rule) {
  AddEvidence(ctx, MakeEvidence(EvidenceKind::kSeason, std::move(value), season, segment, start, end, rule));
}

// The SxxExx shape and its relatives: season digits, episode and optional range end.
void AddSeasonEpisode(model::ParseContext& ctx, int segment, int i, std::string_view season, std::string_view episode,
                      std::string_view end, const rule_id::RuleRow& rule) {
  AddSeason(ctx, segment, i, i + 1, std::string(season), Atoi(season), rule);
  AddEpisode(ctx, segment, i, rule, Atoi(episode), Atoi(end));
}

// A season word of any language in the word table ("Season", "Staffel",
// "сезон"). Every one opens with s, t, ř (C5) or с (D1), in either case.
bool IsSeasonWord(std::string_view text) {
  if (text.size() < 4) return false;
  const unsigned char c = static_cast<unsigned char>(text[0]);
  const bool may = (c | 0x20) == 's' || (c | 0x20) == 't' || c == 0xC5 || c == 0xD0 || c == 0xD1;
  return may && (WordClassesOf(text) & kSeasonWord) != 0;
}

// "2nd Season" at token i: the season number, else 0.
int OrdinalSeason(const model::Segment& seg, int i) {
  if (i + 1 >= static_cast<int>(seg.Tokens.size()) || !IsSeasonWord(Trim(seg.Tokens[i + 1].Text))) return 0;
  std::array<std::string_view, 2> g;
  if (!Patterns().season_ordinal.Find(Trim(seg.Tokens[i].Text), g)) return 0;
  if (!g[0].empty()) return Atoi(g[0]);
  static constexpr std::array<std::string_view, 6> kWords = {"first", "second", "third", "fourth", "fifth", "sixth"};
  std::string word = Lower(g[1]);
  for (size_t k = 0; k < kWords.size(); ++k) {
    if (word == kWords[k]) return static_cast<int>(k) + 1;
  }
  return 0;
}

// "Saga.Episode.7.The.Awakening.2015": the number after an episode word at
// token t, then a title word, in a name with its year later, is part of a
// film's title.
bool IsFilmEpisodeTitle(const model::Segment& seg, int t, int year) {
  const int n = static_cast<int>(seg.Tokens.size());
  if (t + 1 >= n || !ContainsLetter(seg.Tokens[t + 1].Text)) return false;
  for (int j = t + 2; j < n; ++j) {
    if (IsReasonableYear(Trim(seg.Tokens[j].Text), year)) return true;
  }
  return false;
}

// An episode word at token i and the number after it.
struct WordEpisode {
  int season = 0;
  int episode = 0;
  int end = 0;
};

// "Episode 5", "Episode 05-06", "Серия 11", "afl.04" (Dutch), "S01.E.01" (a
// lone E after a season) and "Cap.104" (Spanish: three or four digits are
// the season and a two-digit episode, season 1 episode 4). `classes` are the
// word classes of token i; a year after the word is none of its numbers.
WordEpisode EpisodeAfterWord(const model::Segment& seg, int i, std::string_view text, uint32_t classes, int year) {
  WordEpisode out;
  if (i + 1 >= static_cast<int>(seg.Tokens.size()) || text.empty()) return out;
  // Both a number and a range open with a digit.
  std::string_view next = Trim(seg.Tokens[i + 1].Text);
  if (!StartsWithAsciiDigit(next) || IsReasonableYear(next, year)) return out;
  const char first = static_cast<char>(text[0] | 0x20);
  const bool word = (classes & kEpisodeWord) != 0;
  const bool cap = word && first == 'c' && (text.size() == 3 || (text[1] | 0x20) == 'a');
  if (!word && !(text.size() == 1 && first == 'e' && i >= 1 && IsSeasonToken(seg, i - 1))) return out;
  std::array<std::string_view, 2> g;
  if (IsBareNumber(next) && IsFilmEpisodeTitle(seg, i + 1, year)) return out;
  if (IsBareNumber(next)) {
    out.episode = BareNumberValue(next);
    if (cap && BareNumberDigits(next).size() >= 3) {
      out.season = out.episode / 100;
      out.episode %= 100;
    }
  } else if (!cap && MayBeEpisodeRange(next) && Patterns().episode_range.Find(next, g)) {
    out.episode = Atoi(g[0]);
    out.end = Atoi(g[1]);
  }
  return out;
}

// "VIII", "Two": a numeral in capital Roman letters (I to XXXIX) or an
// English word (one to twelve). Its value, or 0.
int SpeltNumber(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kWords = {"one",   "two",   "three", "four", "five",   "six",
                                                              "seven", "eight", "nine",  "ten",  "eleven", "twelve"};
  for (size_t n = 0; n < kWords.size(); ++n) {
    if (LowerIsOneOf(text, {kWords[n]})) return static_cast<int>(n) + 1;
  }
  static constexpr std::array<std::string_view, 10> kUnits = {"",  "I",  "II",  "III",  "IV",
                                                              "V", "VI", "VII", "VIII", "IX"};
  for (int n = 1; n <= 39; ++n) {
    std::string roman(n / 10, 'X');
    roman += kUnits[n % 10];
    if (text == roman) return n;
  }
  return 0;
}

// "Title - Episode VIII": a spelt numeral after an episode word that follows
// a spaced hyphen, in a name without a year ("Saga Episode IV (1977)" is a
// film's title). The episode, or 0.
int SpeltEpisodeAfterWord(const model::Segment& seg, int i, std::string_view text, uint32_t classes, int year) {
  const int n = static_cast<int>(seg.Tokens.size());
  if (i < 1 || i + 1 >= n || !(classes & kEpisodeWord) || !HasSpacedHyphenBefore(seg, i) ||
      !Patterns().episode_word.Test(text)) {
    return 0;
  }
  for (const model::Token& t : seg.Tokens) {
    if (IsReasonableYear(Trim(t.Text), year)) return 0;
  }
  return SpeltNumber(Trim(seg.Tokens[i + 1].Text));
}

// "60.Bolum", "(05 сер.)": a number, no year, right before an episode word
// that follows its number.
bool IsNumberBeforeEpisodeWord(const model::Segment& seg, int i, std::string_view text,
                               const std::vector<uint32_t>& classes, int year) {
  // ("Sezon 2 Bölüm 5": the number after a season word is the season's.)
  if (i + 1 >= static_cast<int>(seg.Tokens.size()) || !(classes[i + 1] & kEpisodeWordAfterNumber) ||
      (i >= 1 && (classes[i - 1] & kSeasonWord))) {
    return false;
  }
  return IsBareNumber(text) && BareNumberValue(text) > 0 && !IsReasonableYear(text, year) &&
         Trim(GapBefore(seg, i + 1)).size() <= 1;
}

// "某福_9_某之祸": a number set apart by underscores between Han words.
bool IsHanSeparatedNumber(const model::Segment& seg, int i, std::string_view text, int year) {
  if (i < 1 || i + 1 >= static_cast<int>(seg.Tokens.size()) || seg.Tokens[i].Start < 1 ||
      seg.Stem[seg.Tokens[i].Start - 1] != '_' || GapBefore(seg, i) != "_" || GapBefore(seg, i + 1) != "_") {
    return false;
  }
  return IsBareNumber(text) && BareNumberValue(text) > 0 && !IsReasonableYear(text, year) &&
         ContainsHan(seg.Tokens[i - 1].Text) && ContainsHan(seg.Tokens[i + 1].Text);
}

// A token that opens with a Han character and ends with a digit, as every
// Han title with its episode written onto it does.
bool MayBeHanTitleNumber(std::string_view text) {
  return !text.empty() && static_cast<unsigned char>(text[0]) >= 0x80 && text.back() >= '0' && text.back() <= '9';
}

// The episode written onto a Han title: after E or EP (某道EP22), after a
// season (某回战第2季05), or two or more digits before an episode title set
// off by a dot or an underscore (某演义03.桃园夜话). 0 when there is none.
int HanTitleNumber(const model::Segment& seg, int i, std::string_view text, bool after_season, int year) {
  size_t cut = text.size();
  while (cut > 0 && text[cut - 1] >= '0' && text[cut - 1] <= '9') --cut;
  const std::string_view digits = text.substr(cut);
  std::string_view title = text.substr(0, cut);
  if (digits.empty() || digits.size() > 4 || title.empty()) return 0;
  const bool p = (title.back() | 0x20) == 'p';
  const bool mark = title.size() > (p ? 1u : 0u) && (title[title.size() - (p ? 2 : 1)] | 0x20) == 'e';
  if (mark) title.remove_suffix(p ? 2 : 1);
  if (title.empty() || static_cast<unsigned char>(title.back()) < 0x80 || !IsHanRune(LastRune(title))) return 0;
  const int n = Atoi(digits);
  if (n < 1 || IsReasonableYear(digits, year)) return 0;
  if (mark) return n;
  if (after_season) return title.ends_with("季") || title.ends_with("期") ? n : 0;
  if (digits.size() < 2 || i + 1 >= static_cast<int>(seg.Tokens.size())) return 0;
  std::string_view gap = GapBefore(seg, i + 1);
  std::string_view next = Trim(seg.Tokens[i + 1].Text);
  return (gap == "." || gap == "_") && ContainsHan(next) && !ContainsAsciiDigit(next) ? n : 0;
}

// "[07集]": a block of a file name that holds only a number and 集 is its
// episode; 全24集 and 共24集 stay counts. The number, else 0.
int BlockJiEpisode(const model::ParseContext& ctx, const model::Segment& seg, std::string_view text) {
  constexpr std::string_view kJi = "集";
  if (!seg.IsFile || !text.ends_with(kJi)) return 0;
  std::string_view digits = text.substr(0, text.size() - kJi.size());
  if (digits.empty() || BareNumberDigits(digits) != digits) return 0;
  for (const model::Block& b : ctx.SegmentBlocks(seg.Index)) {
    if (Trim(b.Content) == text) return Atoi(digits);
  }
  return 0;
}

// 某综艺第10期: an issue number closing a file name with no other number
// after it is the episode of a variety show, not a season.
bool IsClosingIssueNumber(const model::Segment& seg, int i, std::string_view text) {
  if (!seg.IsFile || !text.ends_with("期")) return false;
  for (int j = i + 1; j < static_cast<int>(seg.Tokens.size()); ++j) {
    if (ContainsAsciiDigit(seg.Tokens[j].Text) || ContainsEmbeddedCJKEpisodeMarker(seg.Tokens[j].Text)) return false;
  }
  return true;
}

// "20 of 25" at token i, or "4of5" written as one word: the episode of its
// count and the end of the tokens it takes (0 when there is none).
struct OfCount {
  int episode = 0;
  int end = 0;
};

OfCount EpisodeOfCount(const model::Segment& seg, int i) {
  const std::string_view text = Trim(seg.Tokens[i].Text);
  std::array<std::string_view, 2> g;
  if (text.size() >= 4 && Patterns().glued_episode_of_count.Find(text, g)) {
    const int n = Atoi(g[0]);
    return n >= 1 && n <= Atoi(g[1]) ? OfCount{n, i + 1} : OfCount{};
  }
  if (i + 2 >= static_cast<int>(seg.Tokens.size()) || !LowerIsOneOf(Trim(seg.Tokens[i + 1].Text), {"of"})) return {};
  std::string_view count = Trim(seg.Tokens[i + 2].Text);
  if (!IsBareNumber(text) || !IsBareNumber(count)) return {};
  int n = BareNumberValue(text);
  return n >= 1 && n <= BareNumberValue(count) ? OfCount{n, i + 3} : OfCount{};
}

// "Some.Show.103.720p.HDTV": a scene code of three or four digits (season,
// then two episode digits) after the title, with only release words between
// it and a television source word. The code's digits, or empty.
std::string_view SceneEpisodeCode(const model::ParseContext& ctx, const model::Segment& seg, int i,
                                  std::string_view text) {
  if (i == 0 || !IsAsciiNumber(text, 3, 4) || Atoi(text.substr(text.size() - 2)) == 0 ||
      IsReasonableYear(text, ctx.CurrentYear) || IsResolutionLikeEpisodeNumber(text) || IsMasked(ctx, seg.Index, i) ||
      IsMasked(ctx, seg.Index, i - 1)) {
    return {};
  }
  for (int j = i + 1; j < static_cast<int>(seg.Tokens.size()); ++j) {
    if (LowerIsOneOf(Trim(seg.Tokens[j].Text), {"hdtv", "pdtv", "sdtv", "dsr"})) return text;
    if (!IsMasked(ctx, seg.Index, j)) return {};
  }
  return {};
}

// "某剧（二） 01": a Chinese numeral alone in parentheses after a Han title,
// before the episode's number, is the season. The season, or 0.
int ParenthesizedCJKSeason(const model::ParseContext& ctx, const model::Segment& seg, int i, std::string_view text) {
  if (i == 0 || i + 1 >= static_cast<int>(seg.Tokens.size()) || ContainsAsciiDigit(text) ||
      !ContainsHan(seg.Tokens[i - 1].Text) || !IsBareNumber(Trim(seg.Tokens[i + 1].Text))) {
    return 0;
  }
  bool numerals = !text.empty();
  util::ForEachRune(text, [&](char32_t cp, size_t, size_t) { numerals = numerals && IsCJKNumeral(cp); });
  if (!numerals) return 0;
  for (const model::Block& b : ctx.SegmentBlocks(seg.Index)) {
    if ((b.Open == "（" || b.Open == "(") && Trim(b.Content) == text && b.ContentStart <= seg.Tokens[i].Start &&
        seg.Tokens[i].End <= b.ContentEnd) {
      return CJKNumber(text);
    }
  }
  return 0;
}

// "Ep10555 - Ep10559": the same episode form after a spaced hyphen ends a
// range that starts at token i with episode `first`. The last episode, or 0.
int SpacedRangeEnd(const model::Segment& seg, int i, const Pattern& form, int first) {
  std::array<std::string_view, 2> g;
  if (i + 1 >= static_cast<int>(seg.Tokens.size()) || !HasSpacedHyphenBefore(seg, i + 1) ||
      !form.Find(Trim(seg.Tokens[i + 1].Text), g) || !g[1].empty()) {
    return 0;
  }
  const int last = Atoi(g[0]);
  return last > first ? last : 0;
}

bool IsSpacedRangeEnd(const model::ParseContext& ctx, int s, int i) {
  return std::any_of(ctx.Masks.begin(), ctx.Masks.end(), [&](const model::Mask& m) {
    return m.Segment == s && m.Start == i && m.Rule == rule_id::kEpisodeSpacedRange;
  });
}

void AddEpisodeForm(model::ParseContext& ctx, const model::Segment& seg, int i, const rule_id::RuleRow& rule,
                    const Pattern& form, std::span<const std::string_view> g) {
  const int first = Atoi(g[0]);
  const int end = g[1].empty() ? SpacedRangeEnd(seg, i, form, first) : Atoi(g[1]);
  if (g[1].empty() && end > 0) AddMask(ctx, seg.Index, i + 1, i + 2, rule_id::kEpisodeSpacedRange);
  AddEpisode(ctx, seg.Index, i, rule, first, end);
}

// A range after a leading group's title with only blocks after it.
bool IsGroupRangeBeforeBlocks(const model::ParseContext& ctx, const model::Segment& seg, int i) {
  const model::Leading& leading = ctx.SegmentLeading(seg.Index);
  return !leading.Group.empty() && i > leading.TokenEnd && HasOnlyBlocksOrEndAfter(ctx, seg, i);
}

// "Title 104-105": a few episodes counted up after a blank and a title word,
// with only claimed tokens after them; a range from the first episode is a
// pack's ("Title 01-12"), and so is one after a dot ("剧名.05-06").
bool IsEpisodePairAfterTitle(const model::ParseContext& ctx, const model::Segment& seg, int i, int first, int last) {
  if (!seg.IsFile || i < 1 || first < 2 || last <= first || last - first > 3 || IsMasked(ctx, seg.Index, i - 1) ||
      !ContainsLetter(seg.Tokens[i - 1].Text) || GapBefore(seg, i) != " ") {
    return false;
  }
  for (int j = i + 1; j < static_cast<int>(seg.Tokens.size()); ++j) {
    if (!IsMasked(ctx, seg.Index, j)) return false;
  }
  return true;
}

// "Title 1 x 2": the crossed form written with blanks after a title word,
// before the release tail ("DD5 1 x 264" is an audio layout and a codec).
// The end of its tokens, or 0.
int SpacedCrossEnd(const model::ParseContext& ctx, const model::Segment& seg, int i) {
  if (i < 1 || i + 2 >= static_cast<int>(seg.Tokens.size()) || !LowerIsOneOf(Trim(seg.Tokens[i + 1].Text), {"x"}) ||
      !ContainsLetter(seg.Tokens[i - 1].Text) || IsInReleaseTail(ctx, seg, i)) {
    return 0;
  }
  auto blank = [&](int t) { return !GapBefore(seg, t).empty() && Trim(GapBefore(seg, t)).empty(); };
  const bool numbers =
      IsAsciiNumber(Trim(seg.Tokens[i].Text), 1, 2) && IsAsciiNumber(Trim(seg.Tokens[i + 2].Text), 1, 3);
  return numbers && blank(i + 1) && blank(i + 2) ? i + 3 : 0;
}

// A number of the file written right after a title word and before the
// release tail, neither claimed: where a season-episode number without a
// code may stand.
bool IsNumberAfterTitle(const model::ParseContext& ctx, const model::Segment& seg, int i) {
  return seg.IsFile && i >= 1 && !IsMasked(ctx, seg.Index, i) && !IsMasked(ctx, seg.Index, i - 1) &&
         ContainsLetter(seg.Tokens[i - 1].Text) && !IsInReleaseTail(ctx, seg, i);
}

// "Title.S0615" and "Title 01E06": the season's digits and the episode's
// after a title word; "S2014" names a year. The season and episode digits,
// or false.
bool SeasonEpisodeDigits(const model::ParseContext& ctx, const model::Segment& seg, int i, std::string_view text,
                         std::array<std::string_view, 2>& out) {
  std::array<std::string_view, 4> g;
  // Both forms hold five or six characters: an S then four digits, or one
  // or two digits, an E and two or three.
  const bool may = text.size() >= 4 && text.size() <= 6 &&
                   ((text[0] | 0x20) == 's' || FindAnyByte(text, "eE") != std::string_view::npos);
  if (!may || !Patterns().season_episode_digits.Find(text, g) || !IsNumberAfterTitle(ctx, seg, i)) return false;
  out = g[0].empty() ? std::array<std::string_view, 2>{g[2], g[3]} : std::array<std::string_view, 2>{g[0], g[1]};
  return Atoi(out[1]) >= 1 && !IsReasonableYear(text.substr(1), ctx.CurrentYear);
}

// "Title.02.09" and "Title - 6.01 - Episode title": a season and a two-digit
// episode joined by a dot after a title word, closing the name or before a
// spaced hyphen or a claimed word, with no year after them and no third
// number joined on ("9.1.1", "1.2.3" are title or version numbers; "Title
// 1.11 You Are Alone" a film's). The score "Title.8.5" has one digit after
// its dot.
bool IsDottedSeasonEpisode(const model::ParseContext& ctx, const model::Segment& seg, int i, std::string_view text) {
  const int n = static_cast<int>(seg.Tokens.size());
  if (i + 1 >= n || !IsAsciiNumber(text, 1, 2) || Atoi(text) < 1 || GapBefore(seg, i + 1) != ".") return false;
  const std::string_view episode = Trim(seg.Tokens[i + 1].Text);
  if (!IsAsciiNumber(episode, 2, 2) || Atoi(episode) < 1 || IsMasked(ctx, seg.Index, i + 1)) return false;
  if (i + 2 < n && !HasSpacedHyphenBefore(seg, i + 2) && !IsMasked(ctx, seg.Index, i + 2)) return false;
  if (GapBefore(seg, i) == "." && i >= 2 && StartsWithAsciiDigit(Trim(seg.Tokens[i - 1].Text))) return false;
  return IsNumberAfterTitle(ctx, seg, i) && !HasYearAfter(ctx, seg.Index, i);
}

// One token of the local episode pass, with the forms its text may hold.
struct EpisodeToken {
  model::ParseContext& ctx;
  const model::Segment& seg;
  int s;  // the segment
  int i;  // the token
  int year;
  std::string_view text;
  // Every numbered pattern needs an ASCII digit or 第; most title words have
  // neither and skip them.
  bool numeric;
  // A Latin episode form: each holds an e, an x or a '#' (in either case).
  bool episode_form;
  // A CJK episode or season form: each holds a 第 or a 話.
  bool cjk_form;
};

// "4x4.Trail.S01E02", "12-13.4x4.Trail.S05E12": a crossed form that opens
// the name, or follows only its leading numbers, before an SxxExx code is a
// title word.
bool IsTitleBeforeSeasonEpisode(const EpisodeToken& k) {
  for (int j = 0; j < k.i; ++j) {
    for (char c : Trim(k.seg.Tokens[j].Text)) {
      if (!(c >= '0' && c <= '9') && c != '-') return false;
    }
  }
  std::array<std::string_view, 3> code;
  for (size_t j = 1; j < k.seg.Tokens.size(); ++j) {
    if (ParseSeasonEpisode(Trim(k.seg.Tokens[j].Text), code)) return true;
  }
  return false;
}

// "x01" right after a season token ("s03").
bool IsCrossEpisodeAfterSeason(const EpisodeToken& k) {
  return k.numeric && k.text.size() >= 2 && k.text.size() <= 4 && (k.text[0] | 0x20) == 'x' &&
         IsAsciiNumber(k.text.substr(1), 1, 3) && k.i >= 1 && IsSeasonToken(k.seg, k.i - 1);
}

// S01E02 and its relatives: the crossed, embedded, EP, E and '#' forms.
bool ApplyLatinEpisodeForm(const EpisodeToken& k, std::span<const std::string_view, 3> season_episode, bool sxxexx) {
  const RulePatterns& p = Patterns();
  model::ParseContext& ctx = k.ctx;
  const std::string_view text = k.text;
  std::array<std::string_view, 6> g;
  if (sxxexx) {
    AddSeasonEpisode(ctx, k.s, k.i, season_episode[0], season_episode[1], season_episode[2], rule_id::kEpisodeSxxexx);
  } else if (IsCrossEpisodeAfterSeason(k)) {
    // "Show-s03-x01": the crossed form's episode written after its season.
    AddEpisode(ctx, k.s, k.i, rule_id::kEpisodeXxx, Atoi(text.substr(1)), 0);
  } else if (!k.episode_form) {
    return false;
  } else if (p.cross_episode.Find(text, g) && !p.picture_size.Test(text) && !IsTitleBeforeSeasonEpisode(k)) {
    AddSeasonEpisode(ctx, k.s, k.i, g[0], g[1], g[2], rule_id::kEpisodeXxx);
  } else if (!((text[0] | 0x20) == 'e' && p.e_number.Test(text)) && p.embedded_season_episode.Find(text, g)) {
    // ("E1-S6E2" is the range of E1, not a title before S6E2.) A prefix
    // ending in a digit or episode 0 is a random code, not SxxExx.
    std::string_view prefix = Trim(g[0]);
    if (Atoi(g[3]) >= 1 && !(prefix.size() > 0 && IsDigitRune(LastRune(prefix))) &&
        LooksLikeEmbeddedEpisodeTitle(prefix, Trim(g[5]), k.year)) {
      AddSeasonEpisode(ctx, k.s, k.i, g[2], g[3], g[4], rule_id::kEpisodeEmbeddedSxxexx);
    }
  } else if (p.ep_number.Find(text, g)) {
    AddEpisodeForm(ctx, k.seg, k.i, rule_id::kEpisodeEp, p.ep_number, g);
  } else if (p.e_number.Find(text, g)) {
    AddEpisodeForm(ctx, k.seg, k.i, rule_id::kEpisodeE, p.e_number, g);
  } else if (p.hash_episode.Find(text, g)) {
    AddEpisode(ctx, k.s, k.i, rule_id::kEpisodeWord, Atoi(g[0]), 0);
  } else {
    return false;
  }
  return true;
}

// A number beside an episode word ("Episode 5", "60.Bolum"), between Han
// words, written onto a Han title, or with 集 in a block of its own.
bool ApplyNumberBesideWords(const EpisodeToken& k) {
  model::ParseContext& ctx = k.ctx;
  const int s = k.s;
  const int i = k.i;
  std::array<std::string_view, 1> g;
  const std::vector<uint32_t>& classes = TokenWordClasses(ctx, k.seg);
  if (WordEpisode word = EpisodeAfterWord(k.seg, i, k.text, classes[i], k.year); word.episode > 0) {
    AddMask(ctx, s, i, i + 1, rule_id::kEpisodeWord);
    if (word.season > 0) {
      AddSeason(ctx, s, i + 1, i + 2, std::to_string(word.season), word.season, rule_id::kEpisodeWord);
    }
    AddEpisode(ctx, s, i + 1, rule_id::kEpisodeWord, word.episode, word.end);
  } else if (const int spelt = k.numeric ? 0 : SpeltEpisodeAfterWord(k.seg, i, k.text, classes[i], k.year); spelt > 0) {
    AddMask(ctx, s, i, i + 1, rule_id::kEpisodeWord);
    AddEpisode(ctx, s, i + 1, rule_id::kEpisodeWord, spelt, 0);
  } else if (!k.numeric) {
    return false;
  } else if (((k.text[0] | 0x20) == 'e' || static_cast<unsigned char>(k.text[0]) == 0xC3) &&
             Patterns().glued_episode_word.Find(k.text, g) && Atoi(g[0]) > 0) {
    AddEpisode(ctx, s, i, rule_id::kEpisodeWord, Atoi(g[0]), 0);
  } else if (IsNumberBeforeEpisodeWord(k.seg, i, k.text, classes, k.year)) {
    AddEpisode(ctx, s, i, rule_id::kEpisodeWord, BareNumberValue(k.text), 0);
    AddMask(ctx, s, i + 1, i + 2, rule_id::kEpisodeWord);
  } else if (IsHanSeparatedNumber(k.seg, i, k.text, k.year)) {
    AddEpisode(ctx, s, i, rule_id::kEpisodeHanSeparatedNumber, BareNumberValue(k.text), 0);
  } else if (int han = !k.cjk_form && MayBeHanTitleNumber(k.text) ? HanTitleNumber(k.seg, i, k.text, false, k.year) : 0;
             han > 0) {
    AddEpisode(ctx, s, i, rule_id::kEpisodeHanTitleSuffix, han, 0);
  } else if (int ji = BlockJiEpisode(ctx, k.seg, k.text); ji > 0) {
    AddEpisode(ctx, s, i, rule_id::kEpisodeCjkToken, ji, 0);
  } else {
    return false;
  }
  return true;
}

// "第 05 集": the marker written apart from its number. The episode, or 0.
int SpacedCJKEpisode(const model::Segment& seg, int i, std::string_view text) {
  if (text != "第" || i + 2 >= static_cast<int>(seg.Tokens.size()) || !IsBareNumber(seg.Tokens[i + 1].Text)) return 0;
  const std::u32string end = util::ToUtf32(Trim(seg.Tokens[i + 2].Text));
  return end.size() == 1 && IsEpisodeMarkerEnd(end[0]) ? BareNumberValue(seg.Tokens[i + 1].Text) : 0;
}

// 第5集, 第12話, a 第N集 written onto a title, and 第2季 with the episode
// that may follow it.
bool ApplyCJKForm(const EpisodeToken& k) {
  if (const int spaced = SpacedCJKEpisode(k.seg, k.i, k.text); spaced > 0) {
    AddMask(k.ctx, k.s, k.i, k.i + 1, rule_id::kEpisodeCjkToken);
    AddEpisode(k.ctx, k.s, k.i + 1, rule_id::kEpisodeCjkToken, spaced, 0);
    AddMask(k.ctx, k.s, k.i + 2, k.i + 3, rule_id::kEpisodeCjkToken);
    return true;
  }
  if (!k.cjk_form) return false;
  const RulePatterns& p = Patterns();
  model::ParseContext& ctx = k.ctx;
  const int s = k.s;
  const int i = k.i;
  std::array<std::string_view, 6> g;
  if (p.numbered_wa_episode.Find(k.text, g)) {
    AddEpisode(ctx, s, i, rule_id::kEpisodeCjkToken, Atoi(g[0]), 0);
  } else if (p.cjk_episode.Find(k.text, g)) {
    AddEpisode(ctx, s, i, rule_id::kEpisodeCjkToken, CJKNumber(g[0]), 0);
  } else if (p.embedded_cjk_episode.Find(k.text, g)) {
    if (LooksLikeEmbeddedCJKEpisodeToken(Trim(g[0]), Trim(g[3]), k.year)) {
      AddEpisode(ctx, s, i, rule_id::kEpisodeCjkTitleSuffix, CJKNumber(g[2]), 0);
    }
  } else if (p.cjk_season.Find(k.text, g)) {
    if (IsClosingIssueNumber(k.seg, i, k.text)) {
      AddEpisode(ctx, s, i, rule_id::kEpisodeHanTitleSuffix, CJKNumber(g[0]), 0);
    } else {
      AddSeason(ctx, s, i, i + 1, std::string(g[0]), CJKNumber(g[0]), rule_id::kEpisodeCjkSeasonContext);
      if (int han = HanTitleNumber(k.seg, i, k.text, true, k.year); han > 0) {
        AddEpisode(ctx, s, i, rule_id::kEpisodeHanTitleSuffix, han, 0);
      }
    }
  } else {
    return false;
  }
  return true;
}

// "Title 2 (TV)": a number after the title before "(TV)", the mark that
// tells a series from its films, is the series' season.
bool IsSeasonBeforeTvMark(const model::Segment& seg, int i, std::string_view text) {
  const int n = static_cast<int>(seg.Tokens.size());
  if (i < 1 || i + 1 >= n || !IsAsciiNumber(text, 1, 2) || Atoi(text) < 1 || !ContainsLetter(seg.Tokens[i - 1].Text) ||
      Trim(seg.Tokens[i + 1].Text) != "TV") {
    return false;
  }
  return Trim(GapBefore(seg, i + 1)) == "(" &&
         std::string_view(seg.Stem).substr(seg.Tokens[i + 1].End).starts_with(")");
}

// A season named without its episode: "2nd Season", "（二）", a Roman
// numeral written onto the title, "S2", "Season 2" and "Title 2 (TV)".
bool ApplySeasonMark(const EpisodeToken& k) {
  model::ParseContext& ctx = k.ctx;
  const int s = k.s;
  const int i = k.i;
  if (int ordinal = OrdinalSeason(k.seg, i); ordinal >= 1) {
    AddSeason(ctx, s, i, i + 2, std::to_string(ordinal), ordinal, rule_id::kEpisodeOrdinalSeason);
    AddMask(ctx, s, i, i + 2, rule_id::kEpisodeOrdinalSeason);
  } else if (int paren = k.numeric ? 0 : ParenthesizedCJKSeason(ctx, k.seg, i, k.text); paren >= 1) {
    AddSeason(ctx, s, i, i + 1, std::string(k.text), paren, rule_id::kEpisodeCjkParenSeason);
    AddMask(ctx, s, i, i + 1, rule_id::kEpisodeCjkParenSeason);
  } else if (int roman = AttachedRomanSeasonNumber(k.text, k.year); roman >= 1) {
    AddSeason(ctx, s, i, i + 1, std::to_string(roman), roman, rule_id::kEpisodeRomanAttachedSeasonContext);
  } else if (k.numeric && IsSeasonBeforeTvMark(k.seg, i, k.text)) {
    AddSeason(ctx, s, i, i + 1, std::string(k.text), Atoi(k.text), rule_id::kEpisodeSeasonContext);
    AddMask(ctx, s, i, i + 1, rule_id::kEpisodeSeasonContext);
  } else if (!IsMasked(ctx, s, i) && IsSeasonToken(k.seg, i) && !HasTitleEndingReleaseBefore(ctx, k.seg, i)) {
    // ("x265.crf18.S97": a season token past the release facts is none.)
    int n = SeasonNumber(k.seg.Tokens, i, k.year);
    if (n != 0) {
      int end = SeasonTokenEnd(k.seg, i);
      AddSeason(ctx, s, i, end, std::to_string(n), n, rule_id::kEpisodeSeasonContext);
      AddMask(ctx, s, i, end, rule_id::kEpisodeSeasonContext);
    }
  } else {
    return false;
  }
  return true;
}

// "20 of 25", a scene code before a television source, and a range of
// episodes.
bool ApplyCountCodeOrRange(const EpisodeToken& k) {
  if (!k.numeric) return false;
  model::ParseContext& ctx = k.ctx;
  const model::Segment& seg = k.seg;
  const int s = k.s;
  const int i = k.i;
  std::array<std::string_view, 2> g;
  if (SeasonEpisodeDigits(ctx, seg, i, k.text, g)) {
    AddSeasonEpisode(ctx, s, i, g[0], g[1], {}, rule_id::kEpisodeSeasonEpisodeDigits);
  } else if (IsDottedSeasonEpisode(ctx, seg, i, k.text)) {
    AddSeasonEpisode(ctx, s, i, k.text, Trim(seg.Tokens[i + 1].Text), {}, rule_id::kEpisodeDottedSeasonEpisode);
    AddMask(ctx, s, i + 1, i + 2, rule_id::kEpisodeDottedSeasonEpisode);
  } else if (const int cross = SpacedCrossEnd(ctx, seg, i); cross > 0) {
    AddSeasonEpisode(ctx, s, i, k.text, Trim(seg.Tokens[i + 2].Text), {}, rule_id::kEpisodeXxx);
    AddMask(ctx, s, i + 1, cross, rule_id::kEpisodeXxx);
  } else if (const OfCount of = EpisodeOfCount(seg, i); of.episode >= 1) {
    AddEpisode(ctx, s, i, rule_id::kEpisodeOfCount, of.episode, 0);
    if (of.end > i + 1) AddMask(ctx, s, i + 1, of.end, rule_id::kEpisodeOfCount);
    // "Part.4.of.5": the word before the count is the count's.
    if (i >= 1 && !IsMasked(ctx, s, i - 1) && LowerIsOneOf(Trim(seg.Tokens[i - 1].Text), {"part", "pt"})) {
      AddMask(ctx, s, i - 1, i, rule_id::kEpisodeOfCount);
    }
  } else if (std::string_view code = SceneEpisodeCode(ctx, seg, i, k.text); !code.empty()) {
    AddSeasonEpisode(ctx, s, i, code.substr(0, code.size() - 2), code.substr(code.size() - 2), {},
                     rule_id::kEpisodeSceneCode);
  } else if (MayBeEpisodeRange(k.text) && Patterns().episode_range.Find(k.text, g)) {
    if (seg.IsFile && (HasSpacedHyphenBefore(seg, i) || IsGroupRangeBeforeBlocks(ctx, seg, i) ||
                       IsEpisodePairAfterTitle(ctx, seg, i, Atoi(g[0]), Atoi(g[1])))) {
      // "Title - 02-03" and "[Group]_Title_26-27_[CRC]": the file holds both
      // episodes.
      AddEpisode(ctx, s, i, rule_id::kEpisodeHyphenRange, Atoi(g[0]), Atoi(g[1]));
    } else if (Atoi(g[0]) < Atoi(g[1]) && !LooksLikeDateRangeContext(seg, i, k.text, k.year)) {
      // A range counts up; "Room 3-1" names a room of the title.
      AddEvidence(ctx, MakeEvidence(EvidenceKind::kEpisodeRange, std::string(k.text), Atoi(g[1]), s, i, i + 1,
                                    rule_id::kEpisodeRangeContext));
      AddMask(ctx, s, i, i + 1, rule_id::kEpisodeRangeContext);
    }
  } else {
    return false;
  }
  return true;
}

void ApplyToken(model::ParseContext& ctx, const model::Segment& seg, int i) {
  const RulePatterns& p = Patterns();
  const std::string_view text = Trim(seg.Tokens[i].Text);
  const bool numeric = ContainsAsciiDigit(text) || text.find("第") != std::string_view::npos;
  std::array<std::string_view, 3> season_episode;
  const bool sxxexx = numeric && ParseSeasonEpisode(text, season_episode);
  const EpisodeToken k{
      .ctx = ctx,
      .seg = seg,
      .s = seg.Index,
      .i = i,
      .year = ctx.CurrentYear,
      .text = text,
      .numeric = numeric,
      .episode_form =
          !sxxexx && numeric && FindAnyByte(text, "eExX#") != std::string_view::npos && p.any_episode_form.Test(text),
      .cjk_form = numeric && (text.find("第") != std::string_view::npos || text.find("話") != std::string_view::npos) &&
                  p.any_cjk_form.Test(text)};
  // The first step that reads the token ends its turn.
  ApplyLatinEpisodeForm(k, season_episode, sxxexx) || ApplyNumberBesideWords(k) || ApplyCJKForm(k) ||
      ApplySeasonMark(k) || ApplyCountCodeOrRange(k);
}

}  // namespace episode_local_cc
}  // namespace

void AddEpisode(model::ParseContext& ctx, int segment, int token, const rule_id::RuleRow& rule, int episode, int end) {
  AddEvidence(ctx,
              MakeEvidence(EvidenceKind::kEpisode, std::to_string(episode), episode, segment, token, token + 1, rule));
  if (episode < end) {
    model::Evidence range =
        MakeEvidence(EvidenceKind::kEpisodeRange, std::to_string(episode) + "-" + std::to_string(end), end, segment,
                     token, token + 1, rule);
    range.Strength -= 5;
    AddEvidence(ctx, std::move(range));
  }
  AddMask(ctx, segment, token, token + 1, rule);
}

void AddRangeContextSegment(model::ParseContext& ctx, const model::Segment& seg) {
  std::string_view stem = Trim(seg.Stem);
  std::array<std::string_view, 2> g;
  if (seg.Tokens.empty() || !MayBeEpisodeRange(stem) || !Patterns().episode_range.Find(stem, g)) return;
  int n = static_cast<int>(seg.Tokens.size());
  AddEvidence(ctx, MakeEvidence(EvidenceKind::kEpisodeRange, std::string(stem), Atoi(g[1]), seg.Index, 0, n,
                                rule_id::kEpisodeRangeContextSegment));
  AddMask(ctx, seg.Index, 0, n, rule_id::kEpisodeRangeContextSegment);
}

// A version mark written apart from its episode ("59 v2") belongs to it.
void MaskVersionAfterEpisodes(model::ParseContext& ctx, const model::Segment& seg) {
  const model::SegmentParse& parse = ctx.SegmentParses[seg.Index];
  const int n = std::min(static_cast<int>(seg.Tokens.size()), static_cast<int>(parse.LastEvidenceAt.size()) + 1);
  for (int i = 1; i < n; ++i) {
    if (IsMasked(ctx, seg.Index, i) || !Patterns().version_mark.Test(Trim(seg.Tokens[i].Text))) continue;
    if (parse.AnyEvidenceAt(i - 1, [](const model::Evidence& ev) { return ev.Kind == EvidenceKind::kEpisode; })) {
      AddMask(ctx, seg.Index, i, i + 1, rule_id::kEpisodeVersion);
    }
  }
}

void ApplyEpisodeLocalSegment(model::ParseContext& ctx, const model::Segment& seg) {
  AddRangeContextSegment(ctx, seg);
  for (int i = 0; i < static_cast<int>(seg.Tokens.size()); ++i) {
    // A checksum is never an episode, season or title word.
    if (IsChecksum(Trim(seg.Tokens[i].Text))) continue;
    // The far end of a spaced range ("Ep01 - Ep03") is read with its start.
    if (IsMasked(ctx, seg.Index, i) && episode_local_cc::IsSpacedRangeEnd(ctx, seg.Index, i)) continue;
    episode_local_cc::ApplyToken(ctx, seg, i);
  }
  if (seg.Index >= 0 && seg.Index < static_cast<int>(ctx.SegmentParses.size())) MaskVersionAfterEpisodes(ctx, seg);
}

bool IsSeasonToken(const model::Segment& seg, int t) {
  std::string_view text = Trim(seg.Tokens[t].Text);
  if (ContainsAsciiDigit(text) && Patterns().season_token.Test(text)) return true;
  return episode_local_cc::IsSeasonWord(text) && t + 1 < static_cast<int>(seg.Tokens.size()) &&
         IsBareNumber(seg.Tokens[t + 1].Text);
}

int SeasonNumber(const std::vector<model::Token>& tokens, int t, int year) {
  if (episode_local_cc::IsSeasonWord(Trim(tokens[t].Text)) && t + 1 < static_cast<int>(tokens.size())) {
    std::string_view next = Trim(tokens[t + 1].Text);
    return IsReasonableYear(next, year) ? 0 : Atoi(next);
  }
  std::array<std::string_view, 1> g;
  return Patterns().season_token.Find(Trim(tokens[t].Text), g) ? Atoi(g[0]) : 0;
}

int SeasonTokenEnd(const model::Segment& seg, int t) {
  bool word = episode_local_cc::IsSeasonWord(Trim(seg.Tokens[t].Text));
  return word && t + 1 < static_cast<int>(seg.Tokens.size()) ? t + 2 : t + 1;
}

int AttachedRomanSeasonNumber(std::string_view text, int year) {
  std::string_view t = Trim(text);
  if (t.empty()) return 0;
  // Every suffix ends in p or k (a K sign lowers to k too).
  const unsigned char end = static_cast<unsigned char>(t.back());
  if (end < 0x80 ? end != 'p' && end != 'P' && end != 'k' && end != 'K' : !t.ends_with("\u212A")) return 0;
  const LoweredText lower(t);
  for (std::string_view suffix : episode_local_cc::kRomanSeasonSuffixes) {
    if (!lower.view().ends_with(suffix)) continue;
    std::string_view rest = Trim(t.substr(0, t.size() - suffix.size()));
    if (CharLength(rest) < 2) return 0;
    char32_t last = LastRune(rest);
    int value = episode_local_cc::UnicodeRomanSeasonValue(last);
    if (value == 0) return 0;
    std::string encoded;
    util::AppendRune(encoded, last);
    std::string_view title = Trim(rest.substr(0, rest.size() - encoded.size()));
    return LooksLikeEpisodeTitle(title, year) ? value : 0;
  }
  return 0;
}

bool IsMonthDayRangeToken(std::string_view text) {
  std::array<std::string_view, 2> g;
  if (!Patterns().episode_range.Find(Trim(text), g)) return false;
  int month = Atoi(g[0]);
  int day = Atoi(g[1]);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool LooksLikeDateRangeContext(const model::Segment& seg, int t, std::string_view text, int year) {
  if (t < 1 || t >= static_cast<int>(seg.Tokens.size())) return false;
  if (!Patterns().episode_range.Test(text)) return false;
  if (!IsReasonableYear(Trim(seg.Tokens[t - 1].Text), year) || !IsMonthDayRangeToken(text)) return false;
  int from = seg.Tokens[t - 1].End;
  int to = seg.Tokens[t].Start;
  if (from > to || to > static_cast<int>(seg.Stem.size())) return false;
  return std::string_view(seg.Stem).substr(from, to - from).find('.') != std::string_view::npos;
}

int CJKNumber(std::string_view text) {
  int value = 0;
  if (ParseWhole(text, &value)) return value;
  int sum = 0;
  int pending = 0;
  util::ForEachRune(text, [&](char32_t cp, size_t, size_t) {
    switch (cp) {
      case U'一':
        pending = 1;
        break;
      case U'二':
      case U'两':
        pending = 2;
        break;
      case U'三':
        pending = 3;
        break;
      case U'四':
        pending = 4;
        break;
      case U'五':
        pending = 5;
        break;
      case U'六':
        pending = 6;
        break;
      case U'七':
        pending = 7;
        break;
      case U'八':
        pending = 8;
        break;
      case U'九':
        pending = 9;
        break;
      case U'十':
        sum += pending == 0 ? 10 : pending * 10;
        pending = 0;
        break;
      case U'百':
        sum += pending == 0 ? 100 : pending * 100;
        pending = 0;
        break;
      default:
        break;
    }
  });
  return sum + pending;
}

bool LooksLikeEmbeddedEpisodeTitle(std::string_view prefix, std::string_view suffix, int year) {
  return LooksLikeEpisodeTitle(prefix, year) || LooksLikeEpisodeTitle(suffix, year);
}

bool ContainsEmbeddedCJKEpisodeMarker(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty()) return false;
  std::u32string runes = util::ToUtf32(t);
  for (size_t i = 0; i < runes.size(); ++i) {
    if (runes[i] != U'第') continue;
    size_t j = i + 1;
    while (j < runes.size() && episode_local_cc::IsCJKNumeral(runes[j])) ++j;
    if (j > i + 1 && j < runes.size() && episode_local_cc::IsEpisodeMarkerEnd(runes[j])) return true;
  }
  return false;
}

bool HasEmbeddedCJKEpisodeBoundary(std::string_view prefix, std::string_view suffix) {
  std::string_view p = Trim(prefix);
  std::string_view s = Trim(suffix);
  if (p.empty() || s.empty()) return true;
  static constexpr std::u32string_view kBefore = U"([{【（《〈「『<:：-_/~";
  static constexpr std::u32string_view kAfter = U")]}】）》〉」』>:：-_/~.";
  if (kBefore.find(LastRune(p)) != std::u32string_view::npos) return true;
  return kAfter.find(FirstRune(s)) != std::u32string_view::npos;
}

bool LooksLikeEmbeddedCJKEpisodeToken(std::string_view prefix, std::string_view suffix, int year) {
  std::string_view p = Trim(prefix);
  std::string_view s = Trim(suffix);
  if (p.empty() && s.empty()) return false;
  if (!LooksLikeEmbeddedEpisodeTitle(p, s, year)) return false;
  if (ContainsEmbeddedCJKEpisodeMarker(p) || ContainsEmbeddedCJKEpisodeMarker(s)) return false;
  if (p.empty() || s.empty() || !ContainsHan(p) || !ContainsHan(s)) return true;
  return HasEmbeddedCJKEpisodeBoundary(p, s);
}

}  // namespace medianame::rules
