#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mediameta/model/metadata.h"
#include "mediameta/model/person_info.h"
#include "mediameta/scraper/movie_search_scorer.h"
#include "mediameta/scraper/parse_result.h"
#include "mediameta/scraper/post_match_scorer.h"
#include "mediameta/scraper/scrape_request.h"
#include "mediameta/scraper/scrape_result.h"
#include "mediameta/tmdb/client.h"
#include "mediaprobe/model/media_info.h"
#include "util/config.h"
#include "util/error.h"

namespace mediameta::scraper {

// How the scraper sees a file before any TMDB request.
struct MediaPreSearchDiagnosis {
  bool Parsed = false;
  std::string SearchStrategy;
  std::vector<std::string> Titles;
  model::ParseInfoCore Candidate;
  int SearchScore = 0;
  int SearchThreshold = 0;
  bool ShouldSearch = false;
  std::vector<ScoreReason> ScoreReasons;
};

// A whole scrape of a file, its error reported as text.
struct MediaScrapeDiagnosis {
  bool Parsed = false;
  std::string SearchStrategy;
  std::vector<std::string> Titles;
  MediaScrapeResult Result;
  std::string Error;
};

// Turns one video path and its probe into a scrape result: parses the name,
// decides whether a TMDB search is worth it, searches under one deadline for
// the whole file and answers every "nothing suitable" as an unmatched file.
// Also the door to the TMDB client for fetches by id, each with a deadline.
// Shared read-only by all threads.
class MediaScraper {
 public:
  MediaScraper(tmdb::Client client, std::chrono::milliseconds timeout);

  util::Result<MediaScrapeResult> Scrape(const util::Context& ctx, const std::string& path,
                                         const mediaprobe::model::MediaInfo& media,
                                         const tmdb::FetchOptions& options) const;
  util::Result<MediaPreSearchDiagnosis> DiagnosePreSearch(const util::Context& ctx, const std::string& path,
                                                          const mediaprobe::model::MediaInfo& media) const;
  util::Result<MediaScrapeDiagnosis> Diagnose(const util::Context& ctx, const std::string& path,
                                              const mediaprobe::model::MediaInfo& media,
                                              const tmdb::FetchOptions& options) const;

  // The four detail fetches add credits before the caller's options.
  util::Result<model::Metadata> GetMovieInfo(const util::Context& ctx, const std::string& id,
                                             const tmdb::FetchOptions& options) const;
  util::Result<model::Metadata> GetTVInfo(const util::Context& ctx, const std::string& id,
                                          const tmdb::FetchOptions& options) const;
  util::Result<model::Metadata> GetTVSeasonInfo(const util::Context& ctx, const std::string& id, int season,
                                                const tmdb::FetchOptions& options) const;
  util::Result<model::Metadata> GetTVEpisodeInfo(const util::Context& ctx, const std::string& id, int season,
                                                 int episode, const tmdb::FetchOptions& options) const;
  util::Result<std::vector<tmdb::SearchCandidate>> SearchMovieCandidates(const util::Context& ctx,
                                                                         const std::string& query, int year,
                                                                         const tmdb::FetchOptions& options) const;
  util::Result<std::vector<tmdb::SearchCandidate>> SearchTVCandidates(const util::Context& ctx,
                                                                      const std::string& query, int year,
                                                                      const tmdb::FetchOptions& options) const;
  util::Result<model::PersonInfo> GetPersonDetail(const util::Context& ctx, const std::string& id,
                                                  const tmdb::FetchOptions& options) const;
  util::Result<std::vector<tmdb::TVSeasonSummary>> ListTVSeasons(const util::Context& ctx, const std::string& id,
                                                                 const tmdb::FetchOptions& options) const;
  util::Result<std::vector<tmdb::TVEpisodeSummary>> ListTVSeasonEpisodes(const util::Context& ctx,
                                                                         const std::string& id, int season,
                                                                         const tmdb::FetchOptions& options) const;

  // The parse a scrape of `path` works with when no parse path is set (any
  // parse path a context carries plays no part); nothing when the path gives
  // no title.
  util::Result<std::optional<ParseResultForTest>> PrepareParseResultForTest(const std::string& path) const;

  void ClearCache() const { client_.ClearCache(); }
  std::chrono::milliseconds timeout() const { return timeout_; }

 private:
  util::Result<MediaScrapeResult> scrape(const scrapeRequest& request, const std::string& path,
                                         const mediaprobe::model::MediaInfo& media) const;

  tmdb::Client client_;
  MovieSearchScorer searchScorer_{.Threshold = 5};
  PostMatchScorer postScorer_{.AcceptThreshold = 25, .MinGap = 6};
  std::chrono::milliseconds timeout_;
};

// The scraper on a TMDB client built from the configuration's TMDB block;
// fails like the client ("tmdb api key is empty").
util::Result<std::shared_ptr<MediaScraper>> NewMediaScraperFromConfig(const util::Config& config);

}  // namespace mediameta::scraper
