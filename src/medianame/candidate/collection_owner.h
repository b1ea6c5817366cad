#pragma once

#include "medianame/model/parse_context.h"

namespace medianame::candidate {

// Entries of a folder named like "某导演电影合集" repeat the owner and a year
// in front of their title ("某导演2002英雄Hero"): the prefix is trimmed off, and
// a CJK title glued to a Latin one is split into the CJK title and two aliases
// appended after all candidates.
void RefineCollectionOwnerPrefixedCandidates(model::ParseContext& ctx);

}  // namespace medianame::candidate
