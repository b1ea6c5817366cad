#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "medianame/model/parse_context.h"

namespace medianame::candidate {

// The primary titles of a parse's segments by segment index, where already
// worked out, for the parent title to take instead of working them out again.
using KnownSegmentTitles = std::vector<std::optional<std::string>>;

// The title of the nearest folder above the file that has one (range folders
// passed over); "" when none has. It may be generic ("Movies").
std::string BestParentTitle(const model::ParseContext& ctx, int file_index, const KnownSegmentTitles* known = nullptr);

// The parent title of one file with what the file-title tests ask of it.
struct ParentTitle {
  std::string Title;  // trimmed
  std::string Key;    // NormalizeTitleKey of Title
  bool Usable = false;
};
ParentTitle ParentTitleOf(const model::ParseContext& ctx, int file_index, const KnownSegmentTitles* known = nullptr);

// The parent title when the file title is an index ("01 英雄") whose CJK rest
// names the parent; else "".
std::string NormalizeIndexedMovieTitleAgainstParent(const ParentTitle& parent, std::string_view title);
// A key without "之", "·" and "・".
std::string NormalizeIndexedParentMatchKey(std::string_view text);
// The parent title when the file title is the parent's followed by packaging
// words only; a resolution glued to a title the parent contains is cut off;
// else the title. Needs a usable parent title.
std::string NormalizeAttachedReleaseTailAgainstParent(const ParentTitle& parent, std::string_view title);
// Only packaging and language words, blanks aside.
bool IsWeakPackagingSuffix(std::string_view text);
// The parent's spelling when the title is its all-lower-case form.
std::string NormalizeParentDisplayTitle(const ParentTitle& parent, std::string_view title);

}  // namespace medianame::candidate
