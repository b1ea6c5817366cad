#pragma once

#include <string>
#include <string_view>

#include "medianame/model/parse_context.h"

namespace medianame::candidate {

// The tests that judge a file's own words too weak to stand as its title
// beside a parent folder's title. A parent key is NormalizeTitleKey of the
// parent title.

// One or two digits worth 1 to 99.
bool IsSmallNumericTitle(std::string_view text);
// A file named as a resolution followed only by packaging words.
bool IsResolutionPackagingFileTitle(const model::Segment& seg, std::string_view title);
// One to three ASCII letters.
bool IsShortLatinAbbreviationTitle(std::string_view text);
// A single letter in front of the parent's title and release words.
bool IsSingleLetterPrefixedParentReleaseTitle(std::string_view parent_key, std::string_view title);
bool ParentContainsCompactFileTitle(std::string_view parent_key, std::string_view title);
// The file's first token is under four characters and inside the parent key.
bool ParentContainsShortFileStem(std::string_view parent_key, const model::Segment& seg);
// Everything after the file's first token is packaging.
bool FileHasWeakPackagingTail(const model::Segment& seg);
// Every token after the first is a release word, site part or packaging.
bool LooksLikeReleaseOnlyNumericFile(const model::Segment& seg);
// Every token from `from` on is masked or release-like; false past the end.
bool LooksLikeMaskedReleaseTailFrom(const model::ParseContext& ctx, int from, const model::Segment& seg);
// Some folder before the file has a year token.
bool ParentHasYear(const model::ParseContext& ctx, int file_index);
// A fashion-event collection folder, never preferred over the file's words.
bool IsTGCParentTitle(std::string_view text);

// The text before a resolution glued to its end, trimmed; else the trimmed text.
std::string StripAttachedReleaseTail(std::string_view text);
// The rest after a leading index of two to four digits (or 0 and one to three)
// and white space, trimmed; else "".
std::string StripLeadingNumberAlias(std::string_view text);

}  // namespace medianame::candidate
