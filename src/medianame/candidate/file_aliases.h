#pragma once

#include <string>
#include <string_view>

#include "medianame/model/parse_context.h"

namespace medianame::candidate {

// Secondary titles of the file added after its composed title.

// A film titled by a four-digit number that the year rule took for a year,
// when the parent folder names it in CJK and digits ("某片 2012 2009/2012.2009.1080p").
void AppendLeadingYearNumericFileAlias(model::ParseContext& ctx, const model::Segment& file);
// The whole file name as an alias when its episode came from the nearest
// series folder's trailing number.
void AppendComposeEpisodeFileAliases(model::ParseContext& ctx, const model::Segment& file);

// The rule of the strongest "episode" evidence of the segment that came from
// an episode composition step, "" when there is none.
std::string_view ComposeEpisodeRule(const model::ParseContext& ctx, const model::Segment& seg);

// The trimmed token texts of [from, to), empty ones left out, joined by blanks.
std::string RawTokenRange(const model::Segment& seg, int from, int to);

}  // namespace medianame::candidate
