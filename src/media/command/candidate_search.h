#pragma once

#include <string>
#include <vector>

#include "mediameta/tmdb/fetch_option.h"
#include "mediameta/tmdb/search_candidate.h"
#include "util/context.h"
#include "util/error.h"

namespace media::command {

// The TMDB searches a manual scrape offers the user; the metadata processor
// implements it in the user's language.
class ManualScrapeCandidateSearcher {
 public:
  virtual ~ManualScrapeCandidateSearcher() = default;
  virtual util::Result<std::vector<mediameta::tmdb::SearchCandidate>> SearchMovieCandidates(
      const util::Context& ctx, const std::string& keyword, int year,
      const mediameta::tmdb::FetchOptions& options) const = 0;
  virtual util::Result<std::vector<mediameta::tmdb::SearchCandidate>> SearchTVCandidates(
      const util::Context& ctx, const std::string& keyword, int year,
      const mediameta::tmdb::FetchOptions& options) const = 0;
};

// Films, then series, ranked for the keyword. A kind that failed adds
// nothing; its error is returned only when no candidate was found and it
// is not the kind's no-result error (the film search's error first).
util::Result<std::vector<mediameta::tmdb::SearchCandidate>> SearchAllManualScrapeCandidates(
    const util::Context& ctx, const ManualScrapeCandidateSearcher& searcher, const std::string& keyword, int year,
    const mediameta::tmdb::FetchOptions& options = {});

}  // namespace media::command
