#pragma once

#include <string>
#include <string_view>

#include "medianame/candidate/parent_title.h"
#include "medianame/model/parse_context.h"

namespace medianame::candidate {

// The composed file title: the file's own title unless the parent folder's
// title, a structured title or a trimmed form says more; each change adds its
// compose reason. A folder segment gets its title back unchanged.
std::string ComposeFileTitle(model::ParseContext& ctx, std::string_view title, const model::Segment& seg,
                             const KnownSegmentTitles* known = nullptr);

// The trimmed value of the segment's first primary candidate, "" when none.
std::string CurrentPrimaryCandidateTitle(const model::ParseContext& ctx, int segment);

}  // namespace medianame::candidate
