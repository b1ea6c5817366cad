/*
 * Runs the film search and then the series search, the second whatever the first gave, and ranks
 * the joined hits. With hits of one kind, the other kind's error leaves no trace in the result.
 */
#include "media/command/candidate_search.h"

#include "media/command/candidate_ranking.h"

namespace media::command {

using mediameta::tmdb::SearchCandidate;

util::Result<std::vector<SearchCandidate>> SearchAllManualScrapeCandidates(
    const util::Context& ctx, const ManualScrapeCandidateSearcher& searcher, const std::string& keyword, int year,
    const mediameta::tmdb::FetchOptions& options) {
  auto movies = searcher.SearchMovieCandidates(ctx, keyword, year, options);
  auto series = searcher.SearchTVCandidates(ctx, keyword, year, options);
  std::vector<SearchCandidate> joined;
  if (movies) joined = *movies;
  // Films stand first, and the ranking keeps that order between equal scores.
  if (series) joined.insert(joined.end(), series->begin(), series->end());
  if (joined.empty()) {
    if (!movies && !movies.error().Is(mediameta::tmdb::ErrMovieSearchNoResult)) return util::Fail(movies.error());
    if (!series && !series.error().Is(mediameta::tmdb::ErrTVSearchNoResult)) return util::Fail(series.error());
    // Both searches merely found nothing: an empty list, not an error.
    return joined;
  }
  return RankManualScrapeCandidates(keyword, joined);
}

}  // namespace media::command
