/*
 * Cleans single tokens, joins them into title text, finds where a segment's title zone ends and
 * tells which names are too weak to be titles. TokenCleaner cuts pack tails, years and episode
 * markers out of a token when the segment's evidence reports them, and JoinParts puts the cleaned
 * pieces together by looking at the gaps in the stem. FirstStructuralToken counts on that
 * cleaning, as it keeps a token with an embedded marker inside the zone. Both the cleaning and the
 * zone search read evidence and masks from the context, so these have to be filled in first.
 */
#include "medianame/candidate/title_tokens.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "medianame/brackets/blocks.h"
#include "medianame/candidate/patterns.h"
#include "medianame/chars.h"
#include "medianame/packtail/packtail.h"
#include "medianame/rule_ids.h"
#include "medianame/rules/patterns.h"
#include "medianame/rules/registry.h"
#include "medianame/theatrical.h"
#include "medianame/wordlists.h"
#include "util/utf8.h"

namespace medianame::candidate {

using model::EvidenceKind;

namespace {
namespace title_tokens_cc {

constexpr std::array<std::string_view, 6> kPackTailRules = {
    rule_id::kPackTailCnAudioPack,  rule_id::kPackTailCnMixedPack,    rule_id::kPackTailCnVideoPack,
    rule_id::kPackTailCnSourcePack, rule_id::kPackTailCnSubtitlePack, rule_id::kPackTailCnQualityResolution};

// These are compared with lowered text, and IsWeakPackagingTitleKey relies on no entry holding a
// blank, so write new entries in lower case and without blanks.
constexpr std::array<std::string_view, 24> kWeakPackagingWords = {
    "内封",   "内嵌",   "原声",     "国语",     "外挂",       "特效",       "英语",         "日语",
    "粤语",   "2k60帧", "4k60帧",   "8k60帧",   "2k120帧",    "4k120帧",    "8k120帧",      "bd中字",
    "hd中字", "无水印", "中英双字", "中英字幕", "hd中英双字", "高码杜比音", "内嵌中英字幕", "外挂中英字幕"};

constexpr std::array<std::string_view, 10> kGenericParentTitles = {
    "tv", "media", "movies", "master2", "下载", "电影", "动画片", "电视剧", "纪录片", kDownloadToolFolder};

const std::vector<model::Evidence>& SegmentEvidence(const model::ParseContext& ctx, const model::Segment& seg) {
  static const std::vector<model::Evidence>* empty = new std::vector<model::Evidence>;
  if (seg.Index < 0 || seg.Index >= static_cast<int>(ctx.SegmentParses.size())) return *empty;
  return ctx.SegmentParses[seg.Index].Evidence;
}

// Whether f holds for an evidence of the segment that starts at token i.
template <typename F>
bool AnyEvidenceAt(const model::ParseContext& ctx, const model::Segment& seg, int i, F f) {
  if (seg.Index < 0 || seg.Index >= static_cast<int>(ctx.SegmentParses.size())) return false;
  return ctx.SegmentParses[seg.Index].AnyEvidenceAt(i, f);
}

bool HasRuleAt(const model::ParseContext& ctx, const model::Segment& seg, int i, std::string_view rule) {
  return AnyEvidenceAt(ctx, seg, i, [rule](const model::Evidence& ev) { return ev.Rule == rule; });
}

// Asks about the segment as a whole; HasRuleAt is the test for evidence that starts at one token.
bool HasRule(const model::ParseContext& ctx, const model::Segment& seg, std::string_view rule) {
  if (seg.Index < 0 || seg.Index >= static_cast<int>(ctx.SegmentParses.size())) return false;
  const std::vector<std::string_view>& rules = ctx.SegmentParses[seg.Index].EvidenceRules;
  return std::find(rules.begin(), rules.end(), rule) != rules.end();
}

bool HasPackTailRuleAt(const model::ParseContext& ctx, const model::Segment& seg, int i) {
  return AnyEvidenceAt(ctx, seg, i, [](const model::Evidence& ev) {
    return std::find(kPackTailRules.begin(), kPackTailRules.end(), ev.Rule) != kPackTailRules.end();
  });
}

std::string JoinAround(std::string_view before, std::string_view after) {
  std::string out(Trim(before));
  std::string_view a = Trim(after);
  if (!out.empty() && !a.empty()) out.push_back(' ');
  out.append(a);
  return std::string(Trim(out));
}

// Every part of a packaging descriptor is optional, so it matches the empty
// text; any other match opens with a picture or disc word, a digit or the
// first character of a Chinese packaging word.
bool MayOpenPackagingDescriptor(std::string_view t) {
  if (t.empty()) return true;
  const unsigned char c = static_cast<unsigned char>(t[0]);
  // This filter must let through every opening the descriptor pattern accepts. A new word in the
  // pattern needs its first character here or in the list below, or it will not be found.
  if (c < 0x80) return (c >= '0' && c <= '9') || std::string_view("uUfFhHbB").find(t[0]) != std::string_view::npos;
  return std::u32string_view(U"公国粤日英原中双字无特").find(FirstRune(t)) != std::u32string_view::npos;
}

std::string_view TrimStarsRight(std::string_view text) {
  for (;;) {
    if (text.ends_with("★") || text.ends_with("☆")) {
      // Both stars take three bytes in UTF-8, so the size of one serves for either.
      text.remove_suffix(std::string_view("★").size());
    } else {
      return text;
    }
  }
}

}  // namespace title_tokens_cc
}  // namespace

bool ContainsCJKChar(std::string_view text) {
  bool found = false;
  util::ForEachRune(text, [&](char32_t cp, size_t, size_t) {
    // The ranges are the main Han block, the two kana blocks and the Hangul syllables. CJK
    // punctuation and full-width Latin letters lie outside them and do not count.
    found = found || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0xAC00 && cp <= 0xD7AF);
  });
  return found;
}

bool HasLatinLetters(std::string_view text) {
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

std::string NormalizeTitleKey(std::string_view text) {
  const std::string_view t = Trim(text);
  if (t.find(' ') == std::string_view::npos) return Lower(t);
  std::string out;
  out.reserve(t.size());
  for (char c : t) {
    // Only the plain space is dropped, so "Master 2" becomes "master2", while a tab or a
    // full-width blank inside the text stays.
    if (c != ' ') out.push_back(c);
  }
  return Lower(out);
}

std::string_view StemGap(const model::Segment& seg, int end, int start) {
  // Tokens that overlap or end beyond the stem give an empty gap. Past this check end is at most
  // the stem's size, so substr cannot throw.
  if (start < end || start > static_cast<int>(seg.Stem.size())) return {};
  return std::string_view(seg.Stem).substr(end, start - end);
}

// The three flags hold for the whole segment and are looked up once here, so that Clean need not
// search the rules for each token. Evidence added after construction does not change them.
TokenCleaner::TokenCleaner(const model::ParseContext& ctx, const model::Segment& seg)
    : ctx_(ctx),
      seg_(seg),
      range_suffix_(title_tokens_cc::HasRule(ctx, seg, rule_id::kEpisodeRangeParentSuffixNumber)),
      embedded_sxxexx_(title_tokens_cc::HasRule(ctx, seg, rule_id::kEpisodeEmbeddedSxxexx)),
      cjk_suffix_(title_tokens_cc::HasRule(ctx, seg, rule_id::kEpisodeCjkTitleSuffix)) {}

// The steps run in a fixed order: a pack tail goes first, then an attached year, and the episode
// forms see what is left. Each cut needs both its rule in the evidence and a match in the text, so
// a token that merely looks like a marker stays whole. The result may be empty.
std::string TokenCleaner::Clean(int i) const {
  const CandidatePatterns& p = Patterns();
  std::string t(Trim(seg_.Tokens[i].Text));
  if (t.empty()) return t;
  if (title_tokens_cc::HasPackTailRuleAt(ctx_, seg_, i)) {
    packtail::Match m = seg_.IsFile ? packtail::MatchToken(t) : packtail::MatchDirectoryToken(t);
    if (m.Found && !m.Title.empty()) t = m.Title;
  }
  std::array<std::string_view, 4> g;
  if (title_tokens_cc::HasRuleAt(ctx_, seg_, i, rule_id::kReleaseEmbeddedTailYear) && p.attached_year_tail.Find(t, g)) {
    t = std::string(Trim(g[0]));
  }
  // This branch returns for every token of the segment, with or without a number at its end, so
  // the episode forms below are not tried once the range rule is present.
  if (range_suffix_) {
    std::string_view trimmed = Trim(t);
    return p.trailing_episode_number.Find(trimmed, g) ? std::string(Trim(g[0])) : t;
  }
  // The text on both sides of the marker is kept, joined by one blank. A token that is nothing but
  // the marker comes out empty.
  if (embedded_sxxexx_ && p.embedded_sxxexx.Find(t, g)) return title_tokens_cc::JoinAround(g[0], g[2]);
  if (cjk_suffix_ && p.embedded_cjk_episode.Find(t, g)) return title_tokens_cc::JoinAround(g[0], g[3]);
  // 某道EP22 keeps its title: the token opens with a Han character and is
  // masked by its episode.
  std::array<std::string_view, 1> han;
  // An earlier cut may have emptied t; t[0] then reads the string's terminating null and the test
  // fails. The byte test also spares most Latin tokens the lookups after it.
  if (static_cast<unsigned char>(t[0]) >= 0x80 && rules::IsMasked(ctx_, seg_.Index, i) &&
      title_tokens_cc::HasRuleAt(ctx_, seg_, i, rule_id::kEpisodeHanTitleSuffix) &&
      rules::Patterns().han_title_episode_title.Find(t, han)) {
    return std::string(han[0]);
  }
  return t;
}

// Builds a new cleaner, with its rule lookups, on each call; a loop over tokens should hold one
// TokenCleaner instead.
std::string CleanTokenText(const model::ParseContext& ctx, int i, const model::Segment& seg) {
  return TokenCleaner(ctx, seg).Clean(i);
}

// Returns the first unclaimed stretch of the range. Claimed tokens ahead of it are skipped and the
// first one after it ends the loop: masked, "Rain", "Storm", masked, "Night" gives "Rain Storm". A
// masked token that cleaning changed still counts as title text.
std::string CleanTokenRange(const model::ParseContext& ctx, int from, int to, const model::Segment& seg) {
  to = std::min(to, static_cast<int>(seg.Tokens.size()));
  const std::set<int>& metadata = ctx.SegmentMetadataTokens(seg.Index);
  const TokenCleaner cleaner(ctx, seg);
  std::vector<TokenPart> parts;
  for (int i = std::max(from, 0); i < to; ++i) {
    if (metadata.count(i)) {
      if (!parts.empty()) break;
      continue;
    }
    std::string c(Trim(cleaner.Clean(i)));
    if (rules::IsMasked(ctx, seg.Index, i) && c == Trim(seg.Tokens[i].Text)) {
      if (!parts.empty()) break;
      continue;
    }
    if (c.empty()) continue;
    parts.push_back({std::move(c), i});
  }
  if (parts.empty()) return "";
  return std::string(Trim(title_tokens_cc::TrimStarsRight(JoinParts(seg, parts))));
}

bool ShouldPreserveHyphenGap(std::string_view gap) {
  // " - " is kept as a separator, while a bare "-" fails the last test and JoinParts puts a plain
  // blank there.
  return gap.find('-') != std::string_view::npos && Trim(gap) == "-" && gap != "-";
}

std::string JoinParts(const model::Segment& seg, const std::vector<TokenPart>& parts) {
  std::string out;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) {
      // The gap is measured between the parts, not between neighbouring tokens, so the text of a
      // skipped token in between is included and keeps the gap from counting as a lone hyphen.
      std::string_view gap = StemGap(seg, seg.Tokens[parts[k - 1].Index].End, seg.Tokens[parts[k].Index].Start);
      out.append(ShouldPreserveHyphenGap(gap) ? " - " : " ");
    }
    out.append(parts[k].Text);
  }
  std::string_view trimmed = Trim(out);
  if (trimmed.size() == out.size()) return out;
  return std::string(trimmed);
}

std::string CleanTokenRangeFromTokens(const std::vector<model::Token>& tokens, int from) {
  std::string out;
  // Works on the raw token text without cleaning or masks. A from past the end gives an empty
  // string.
  for (size_t i = std::max(from, 0); i < tokens.size(); ++i) {
    std::string_view t = Trim(tokens[i].Text);
    if (t.empty()) continue;
    if (!out.empty()) out.push_back(' ');
    out.append(t);
  }
  return out;
}

namespace {
namespace title_tokens_cc {

// The end of the tokens the leading group covers ("[ABC-Remux]"), 0 when
// the segment opens with none.
int GroupPrefixEnd(const model::ParseContext& ctx, int segment) {
  int end = 0;
  for (const model::Mask& m : ctx.Masks) {
    if (m.Segment == segment && m.Start == 0 && m.Rule == rule_id::kReleaseGroupPrefix) end = std::max(end, m.End);
  }
  return end;
}

}  // namespace title_tokens_cc
}  // namespace

// Returns the exclusive end of the title zone: the smallest position that any counting evidence
// gives, and limit when there is none or the segment has no parse entry. The result is never above
// limit.
int FirstStructuralToken(const model::ParseContext& ctx, int segment, int limit) {
  int result = limit;
  if (segment < 0 || segment >= static_cast<int>(ctx.SegmentParses.size())) return result;
  int group_end = -1;
  for (const model::Evidence& ev : ctx.SegmentParses[segment].Evidence) {
    if (ev.Kind != EvidenceKind::kYear && ev.Kind != EvidenceKind::kEpisode && ev.Kind != EvidenceKind::kRelease &&
        ev.Kind != EvidenceKind::kSpecial) {
      continue;
    }
    // A theatrical marker ends no title ("[Grp] 剧场版 Title").
    if (ev.Rule == rule_id::kReleaseEdition && IsTheatricalMarker(ev.Value.substr(ev.Value.find(':') + 1))) continue;
    // A release word inside the leading group's block is the group's name.
    if (ev.Kind == EvidenceKind::kRelease && ev.TokenStart > 0) {
      if (group_end < 0) group_end = title_tokens_cc::GroupPrefixEnd(ctx, segment);
      // In "[ABC-Remux]" a release found at token 1 to 2 lies within a group mask that ends at 2,
      // so it does not end the zone.
      if (ev.TokenEnd <= group_end) continue;
    }
    // "Episode 14 Some Title": an episode word that opens a name with no
    // folder above it leaves the title after it; below a folder the words
    // after it are the episode's own title.
    if (segment == 0 && ev.Rule == rule_id::kEpisodeWord && ev.TokenStart == 1 && rules::IsMasked(ctx, segment, 0))
      continue;
    if (ev.Rule == rule_id::kEpisodeEmbeddedSxxexx || ev.Rule == rule_id::kEpisodeCjkTitleSuffix ||
        ev.Rule == rule_id::kEpisodeHanTitleSuffix || ev.Rule == rule_id::kEpisodeRangeParentSuffixNumber ||
        ev.Rule == rule_id::kReleaseEmbeddedTailYear) {
      // Here title and marker share one token, so the zone has to include it: evidence at token 2
      // gives an end of 3, and TokenCleaner later cuts the marker out.
      result = std::min(result, ev.TokenStart + 1);
    } else if (!(ev.Kind == EvidenceKind::kRelease && ev.TokenStart == 0) &&
               ev.Rule != rule_id::kEpisodeGroupNumberTitle && ev.Rule != rule_id::kEpisodeLeadingNumberTitle) {
      // A release at token 0 and the two number-title rules are left out above, since ending the
      // zone at them could cut off the title that follows.
      result = std::min(result, ev.TokenStart);
    }
  }
  return result;
}

// Matching the year pattern is not enough; the evidence must also have taken token 0 as a year. A
// year standing alone fails, as no token is left to be the title.
bool HasLeadingYearTitle(const model::ParseContext& ctx, const model::Segment& seg) {
  if (seg.Tokens.size() < 2 || !Patterns().year_token.Test(Trim(seg.Tokens[0].Text))) return false;
  for (const model::Evidence& ev : title_tokens_cc::SegmentEvidence(ctx, seg)) {
    if (ev.Kind == EvidenceKind::kYear && ev.TokenStart == 0) return true;
  }
  return false;
}

bool SkipSegment(const model::ParseContext& ctx, int index) {
  if (index < 0 || index >= static_cast<int>(ctx.Segments.size())) return false;
  std::string_view stem = Trim(ctx.Segments[index].Stem);
  return ContainsAsciiDigit(stem) &&
         (Patterns().episode_range_segment.Test(stem) || Patterns().whole_pack_segment.Test(stem));
}

namespace {
namespace title_tokens_cc {

// The weak packaging forms the patterns find, in the trimmed text.
bool HasWeakPackagingShape(std::string_view t) {
  const CandidatePatterns& p = Patterns();
  // Empty text passes the second half, because the descriptor pattern matches it, so an empty name
  // counts as weak packaging.
  return (ContainsAsciiDigit(t) && (p.year_edition.Test(t) || p.bare_year.Test(t))) ||
         (MayOpenPackagingDescriptor(t) && p.packaging_descriptor.Test(t));
}

}  // namespace title_tokens_cc
}  // namespace

bool IsWeakPackagingTitle(std::string_view text) {
  std::string_view t = Trim(text);
  return LowerIsOneOf(t, title_tokens_cc::kWeakPackagingWords) || title_tokens_cc::HasWeakPackagingShape(t);
}

// Gives the answer of IsWeakPackagingTitle without lowering the text again; key must be the
// NormalizeTitleKey of trimmed. The blank test matters because "中英 字幕" has the key "中英字幕", which
// is in the list although the text itself is not.
bool IsWeakPackagingTitleKey(std::string_view trimmed, std::string_view key) {
  // The words hold no blank, so a text with one is none of them, and without
  // one the key is the lowered text.
  const bool word = trimmed.find(' ') == std::string_view::npos &&
                    std::find(title_tokens_cc::kWeakPackagingWords.begin(), title_tokens_cc::kWeakPackagingWords.end(),
                              key) != title_tokens_cc::kWeakPackagingWords.end();
  return word || title_tokens_cc::HasWeakPackagingShape(trimmed);
}

bool IsGenericParentTitle(std::string_view text) { return IsGenericParentTitleKey(NormalizeTitleKey(text)); }

// Expects a key from NormalizeTitleKey; raw text such as "TV" would not match.
bool IsGenericParentTitleKey(std::string_view key) {
  for (std::string_view word : title_tokens_cc::kGenericParentTitles) {
    if (key == word) return true;
  }
  return false;
}
}  // namespace medianame::candidate
