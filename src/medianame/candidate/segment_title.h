#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "medianame/model/parse_context.h"

namespace medianame::candidate {

// The one primary title of a segment: from its stored title runs (bilingual
// and qualifier sequences, a leading brand short name), a leading bracket
// title of the file name, or the cleaned tokens.
std::string PrimarySegmentTitle(const model::ParseContext& ctx, int file_index, const model::Segment& seg);
// The title of the leading blocks of a file name ([group][title][...]); none
// when only release or pack blocks follow the group's ([group][Batch]).
std::string LeadingBracketTitle(const model::Leading& leading);

std::string PrimaryStoredRunTitle(const model::ParseContext& ctx, const model::Segment& seg);
std::string ComposedStoredRunTitle(const model::ParseContext& ctx, const model::Segment& seg);
std::string ComposedStoredBrandTitle(const model::ParseContext& ctx, const model::Segment& seg);
std::string JoinTitleRunValues(const std::vector<model::TitleRun>& runs);

bool IsComposedTitleRunSequence(const std::vector<model::TitleRun>& runs);
bool IsBilingualTitleRunSequence(const std::vector<model::TitleRun>& runs);
bool IsQualifierTitleRunSequence(const std::vector<model::TitleRun>& runs);
bool LooksLikeCJKQualifierRun(std::string_view text);
bool LooksLikeLatinQualifierRun(std::string_view text);
bool LooksLikeBrandShortname(std::string_view text);
bool LooksLikeProbableLeadingGroupTag(std::string_view first, std::string_view second);

}  // namespace medianame::candidate
