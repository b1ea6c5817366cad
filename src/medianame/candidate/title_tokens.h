#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "medianame/model/parse_context.h"

namespace medianame::candidate {

// Token cleaning and the small tests shared by the title stages. Here a CJK
// character is a code point of U+4E00..U+9FFF, U+3040..U+30FF or
// U+AC00..U+D7AF, and a Latin letter is ASCII only.
bool ContainsCJKChar(std::string_view text);
bool HasLatinLetters(std::string_view text);
// Trimmed, every blank removed, lower-cased.
std::string NormalizeTitleKey(std::string_view text);

// The title part of a segment's tokens: packaging tails, glued years and
// embedded episode markers cut away where the rules found them. The
// segment-wide findings it asks about are read once, when it is made.
class TokenCleaner {
 public:
  TokenCleaner(const model::ParseContext& ctx, const model::Segment& seg);
  std::string Clean(int i) const;

 private:
  const model::ParseContext& ctx_;
  const model::Segment& seg_;
  bool range_suffix_ = false;
  bool embedded_sxxexx_ = false;
  bool cjk_suffix_ = false;
};

// TokenCleaner(ctx, seg).Clean(i).
std::string CleanTokenText(const model::ParseContext& ctx, int i, const model::Segment& seg);
// The first clean stretch of [from, to) joined into one text.
std::string CleanTokenRange(const model::ParseContext& ctx, int from, int to, const model::Segment& seg);
// A cleaned token text and the index of its token.
struct TokenPart {
  std::string Text;
  int Index = 0;
};
// The parts joined by a blank, or by " - " where the stem has a spaced hyphen
// between their tokens.
std::string JoinParts(const model::Segment& seg, const std::vector<TokenPart>& parts);
bool ShouldPreserveHyphenGap(std::string_view gap);
// The tokens' trimmed texts joined by one blank; no cleaning.
std::string CleanTokenRangeFromTokens(const std::vector<model::Token>& tokens, int from);

// The end of the segment's title zone: the first year, episode, special or
// release token (a release word at token 0 does not count).
int FirstStructuralToken(const model::ParseContext& ctx, int segment, int limit);
bool HasLeadingYearTitle(const model::ParseContext& ctx, const model::Segment& seg);
// A folder named as an episode range yields no title.
bool SkipSegment(const model::ParseContext& ctx, int index);

bool IsWeakPackagingTitle(std::string_view text);
// As IsWeakPackagingTitle, given the trimmed text and its NormalizeTitleKey.
bool IsWeakPackagingTitleKey(std::string_view trimmed, std::string_view key);
bool IsGenericParentTitle(std::string_view text);
// As IsGenericParentTitle, given the text's NormalizeTitleKey.
bool IsGenericParentTitleKey(std::string_view key);

// The gap of the stem between two tokens, empty when out of order.
std::string_view StemGap(const model::Segment& seg, int end, int start);

}  // namespace medianame::candidate
