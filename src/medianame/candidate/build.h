#pragma once

#include "medianame/model/parse_context.h"

namespace medianame::candidate {

// Proposes the titles a path may carry and leaves them in ctx.Candidates in
// the order they were made: file, parent, ancestors, then the composed and
// late additions. Stores every segment's title runs (and, in a traced
// parse, its candidates) in its mirror and adds compose reasons. Neither
// sorts nor decides.
void Build(model::ParseContext& ctx);

// The Index of the last segment that is a file; without one the position of
// the last segment (-1 for none).
int FileSegmentIndex(const model::ParseContext& ctx);

}  // namespace medianame::candidate
