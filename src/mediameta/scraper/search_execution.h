#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mediameta/model/metadata.h"
#include "mediameta/model/parse_info_core.h"
#include "mediameta/scraper/post_match.h"
#include "mediameta/scraper/post_match_scorer.h"
#include "mediameta/scraper/scrape_request.h"
#include "mediameta/scraper/scrape_result.h"
#include "mediameta/tmdb/client.h"
#include "mediaprobe/model/media_info.h"
#include "util/error.h"

namespace mediameta::scraper {

inline constexpr util::ErrorId errNoMovieSearchTitle{"no movie search title"};
inline constexpr util::ErrorId errNoTVSeasonSearchTitle{"no tv season search title"};
inline constexpr util::ErrorId errNoTVEpisodeSearchTitle{"no tv episode search title"};

// Why a search found nothing: the error that names the titles tried and
// wraps the last title's failure, and that failure's decision when it was
// a rejection of every candidate.
struct SearchFailure {
  util::Error error;
  std::optional<PostMatchDecision> rejection;
};

using SearchResult = std::expected<MediaScrapeResult, SearchFailure>;

// Tries the search titles of one file in order: searches TMDB, scores the
// candidates, enriches and scores again when worth it, and fetches the
// accepted entry. The first title that ends with fetched details wins.
class searchExecution {
 public:
  using SearchOperation =
      std::function<util::Result<std::vector<tmdb::SearchCandidate>>(const util::Context&, const std::string&, int)>;
  using ScoringOperation =
      std::function<PostMatchDecision(const std::vector<tmdb::SearchCandidate>&, const PostMatchScoreInput&)>;
  using FetchOperation = std::function<util::Result<model::Metadata>(const util::Context&, const std::string&)>;
  using TVFetchOperation = std::function<util::Result<model::Metadata>(const scrapeRequest&, const std::string&,
                                                                       const model::ParseInfoCore&)>;

  searchExecution(const tmdb::Client& client, const PostMatchScorer& scorer) : client_(client), scorer_(scorer) {}

  SearchResult searchMovieOrTV(const scrapeRequest& request, const std::vector<std::string>& titles,
                               const model::ParseInfoCore& parse, const mediaprobe::model::MediaInfo& media) const;
  SearchResult searchTVSeason(const scrapeRequest& request, const std::vector<std::string>& titles,
                              const model::ParseInfoCore& parse) const;
  SearchResult searchTVEpisode(const scrapeRequest& request, const std::vector<std::string>& titles,
                               const model::ParseInfoCore& parse) const;
  SearchResult searchTVEpisodeWithoutSeason(const scrapeRequest& request, const std::vector<std::string>& titles,
                                            const model::ParseInfoCore& parse) const;

  // Films: only the accepted best candidate is fetched.
  SearchResult runPostMatchSearch(const scrapeRequest& request, const std::vector<std::string>& titles,
                                  const SearchOperation& search, const ScoringOperation& scoring,
                                  const FetchOperation& fetch, const model::ParseInfoCore& parse,
                                  const mediaprobe::model::MediaInfo& media, const std::string& rejection,
                                  const util::ErrorId& no_title) const;
  // Series: past TMDB's "not found" the ranked list is fetched down to
  // entries that pass the acceptance rule on their own; any other fetch
  // failure ends the search with that error.
  SearchResult runStructuredTVSearch(const scrapeRequest& request, const std::vector<std::string>& titles,
                                     const TVFetchOperation& fetch, const std::string& rejection,
                                     const model::ParseInfoCore& parse, const util::ErrorId& no_title,
                                     const std::string& final_error) const;

  // The first five series enriched when the folder holds more than 14 videos.
  std::vector<tmdb::SearchCandidate> enrichTVCandidatesForDirectoryVideoContext(
      const scrapeRequest& request, const std::vector<tmdb::SearchCandidate>& candidates) const;
  // The decision again on enriched candidates when a trigger fires.
  PostMatchDecision retryPostMatchWithEnrichedCandidates(const scrapeRequest& request, const std::string& title,
                                                         const std::vector<tmdb::SearchCandidate>& candidates,
                                                         const ScoringOperation& scoring,
                                                         const model::ParseInfoCore& parse,
                                                         const mediaprobe::model::MediaInfo& media,
                                                         const PostMatchDecision& decision) const;
  // An accepted film whose runtime is unknown while the file's is known,
  // scored again with its runtime fetched.
  PostMatchDecision confirmMovieRuntime(const scrapeRequest& request, const std::string& title,
                                        const ScoringOperation& scoring, const model::ParseInfoCore& parse,
                                        const mediaprobe::model::MediaInfo& media,
                                        const PostMatchDecision& decision) const;

 private:
  // A copy of the candidates with the first five enriched; nothing on error.
  std::optional<std::vector<tmdb::SearchCandidate>> enrichFirstCandidates(
      const scrapeRequest& request, const std::vector<tmdb::SearchCandidate>& candidates) const;

  const tmdb::Client& client_;
  const PostMatchScorer& scorer_;
};

// The year a series search filters by: the parsed year below season 2.
int structuredTVSearchYear(const model::ParseInfoCore& parse);

}  // namespace mediameta::scraper
