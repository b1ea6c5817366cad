/*
 * Weighs a file's words against folder titles and packaging patterns, answering yes or no, while
 * two helpers cut text down instead. Title comparisons run on NormalizeTitleKey form, so case and
 * blanks do not matter, and callers must pass parent keys already in that form. The tail tests
 * share one token check, which keeps their idea of a release word the same. Nothing here changes
 * the context or segment it is given.
 */
#include "medianame/candidate/weak_title.h"

#include <array>

#include "medianame/candidate/patterns.h"
#include "medianame/candidate/title_tokens.h"
#include "medianame/chars.h"
#include "medianame/rules/registry.h"
#include "medianame/rules/shared_tests.h"
#include "util/text.h"

namespace medianame::candidate {
namespace {
namespace weak_title_cc {

// Matched against the whole lowered first token, so "4K" counts, but "1080p" kept as one token
// does not. New entries must be lower case.
constexpr std::array<std::string_view, 9> kResolutionWords = {"480",  "576", "720", "1080", "2160",
                                                              "4320", "2k",  "4k",  "8k"};

// Either key may hold the other. An empty key is found in every text, so callers rule out empty
// keys first.
bool KeysOverlap(std::string_view a, std::string_view b) {
  return a.find(b) != std::string_view::npos || b.find(a) != std::string_view::npos;
}

// An empty token counts as release-like, so a blank one does not break a tail.
bool IsReleaseLikeToken(const std::vector<model::Token>& tokens, size_t i) {
  std::string lower = Lower(Trim(tokens[i].Text));
  if (lower.empty()) return true;
  for (std::string_view word : {"中字", "字幕", "无水印"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  if (rules::IsDomainSuffixToken(lower)) return true;
  // The token in front of a domain suffix is taken as the name of a site.
  if (i + 1 < tokens.size() && rules::IsDomainSuffixToken(tokens[i + 1].Text)) return true;
  return Patterns().release_token.Test(lower);
}

}  // namespace weak_title_cc
}  // namespace

// Atoi gives 0 for what it cannot parse, so the lower bound turns that away along with zero.
bool IsSmallNumericTitle(std::string_view text) {
  std::string_view t = Trim(text);
  if (!Patterns().small_number.Test(t)) return false;
  int n = Atoi(t);
  return n >= 1 && n <= 99;
}

bool IsResolutionPackagingFileTitle(const model::Segment& seg, std::string_view title) {
  if (seg.Tokens.size() < 2) return false;
  std::string first = Lower(Trim(seg.Tokens[0].Text));
  bool resolution = false;
  for (std::string_view word : weak_title_cc::kResolutionWords) resolution = resolution || first == word;
  if (!resolution) return false;
  // Either reading is enough: the cleaned title, or the raw tokens behind the resolution.
  return IsWeakPackagingTitle(Trim(title)) || IsWeakPackagingTitle(CleanTokenRangeFromTokens(seg.Tokens, 1));
}

bool IsShortLatinAbbreviationTitle(std::string_view text) {
  std::string_view t = Trim(text);
  // This limit counts bytes, so one CJK character can pass it; the letter loop then rejects it.
  if (t.empty() || t.size() > 3) return false;
  for (char c : t) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// With parent key "bluesky", the title "x Blue Sky" drops "x", leaves "Blue Sky", becomes
// "bluesky" and matches.
bool IsSingleLetterPrefixedParentReleaseTitle(std::string_view parent_key, std::string_view title) {
  std::string_view t = Trim(title);
  if (parent_key.empty() || t.empty()) return false;
  std::vector<std::string_view> fields = util::Fields(t);
  if (fields.size() < 2 || fields[0].size() != 1 || !IsShortLatinAbbreviationTitle(fields[0])) return false;
  std::string rest;
  for (size_t i = 1; i < fields.size(); ++i) {
    if (i > 1) rest.push_back(' ');
    rest.append(fields[i]);
  }
  std::string stripped = StripAttachedReleaseTail(rest);
  if (stripped.empty()) return false;
  std::string key = NormalizeTitleKey(stripped);
  return !key.empty() && weak_title_cc::KeysOverlap(key, parent_key);
}

// Holds as well when the file's key is the longer one and contains the parent's.
bool ParentContainsCompactFileTitle(std::string_view parent_key, std::string_view title) {
  std::string key = NormalizeTitleKey(StripAttachedReleaseTail(title));
  return !parent_key.empty() && !key.empty() && weak_title_cc::KeysOverlap(key, parent_key);
}

bool ParentContainsShortFileStem(std::string_view parent_key, const model::Segment& seg) {
  if (seg.Tokens.empty()) return false;
  std::string_view first = Trim(seg.Tokens[0].Text);
  // Counted in characters, so three CJK characters still pass.
  if (first.empty() || CharLength(first) >= 4) return false;
  return parent_key.find(NormalizeTitleKey(first)) != std::string_view::npos;
}

bool FileHasWeakPackagingTail(const model::Segment& seg) {
  return seg.Tokens.size() > 1 && IsWeakPackagingTitle(CleanTokenRangeFromTokens(seg.Tokens, 1));
}

// The first token is not examined; the caller has to know that it is a number. A lone token gives
// false.
bool LooksLikeReleaseOnlyNumericFile(const model::Segment& seg) {
  if (seg.Tokens.size() < 2) return false;
  for (size_t i = 1; i < seg.Tokens.size(); ++i) {
    if (!weak_title_cc::IsReleaseLikeToken(seg.Tokens, i)) return false;
  }
  return true;
}

bool LooksLikeMaskedReleaseTailFrom(const model::ParseContext& ctx, int from, const model::Segment& seg) {
  const int n = static_cast<int>(seg.Tokens.size());
  if (from >= n) return false;
  // A negative start is read as 0. Masked tokens are passed over without a release check.
  for (int i = std::max(from, 0); i < n; ++i) {
    if (!rules::IsMasked(ctx, seg.Index, i) && !weak_title_cc::IsReleaseLikeToken(seg.Tokens, i)) return false;
  }
  return true;
}

bool ParentHasYear(const model::ParseContext& ctx, int file_index) {
  // The file's own segment is excluded, and an index past the end is cut to the segment count.
  const int end = std::min(file_index, static_cast<int>(ctx.Segments.size()));
  for (int s = 0; s < end; ++s) {
    for (const model::Token& token : ctx.Segments[s].Tokens) {
      if (Patterns().year_token.Test(Trim(token.Text))) return true;
    }
  }
  return false;
}

bool IsTGCParentTitle(std::string_view text) {
  std::string lower = Lower(Trim(text));
  return lower.find("tgc") != std::string::npos || lower.find("tokyo girls") != std::string::npos;
}

std::string StripAttachedReleaseTail(std::string_view text) {
  std::string_view t = Trim(text);
  std::array<std::string_view, 1> g;
  // The group is a view into the caller's text, so it is copied before returning.
  if (Patterns().attached_resolution_tail.Find(t, g)) return std::string(Trim(g[0]));
  return std::string(t);
}

std::string StripLeadingNumberAlias(std::string_view text) {
  std::array<std::string_view, 1> g;
  if (Patterns().leading_number_alias.Find(Trim(text), g)) return std::string(Trim(g[0]));
  return "";
}

}  // namespace medianame::candidate
