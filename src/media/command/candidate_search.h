#pragma once

#include <string>
#include <vector>

#include "media/command/meta_processor.h"
#include "mediameta/tmdb/fetch_option.h"
#include "mediameta/tmdb/search_candidate.h"
#include "util/context.h"
#include "util/error.h"

namespace media::command {

// Films, then series, ranked for the keyword. A kind that failed adds
// nothing; its error is returned only when no candidate was found and it
// is not the kind's no-result error (the film search's error first).
util::Result<std::vector<mediameta::tmdb::SearchCandidate>> SearchAllManualScrapeCandidates(
    const util::Context& ctx, const ManualScrapeCandidateSearcher& searcher, const std::string& keyword, int year,
    const mediameta::tmdb::FetchOptions& options = {});

}  // namespace media::command
