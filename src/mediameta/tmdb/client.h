#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mediameta/model/metadata.h"
#include "mediameta/model/person_info.h"
#include "mediameta/tmdb/fetch_option.h"
#include "mediameta/tmdb/metadata_cache.h"
#include "mediameta/tmdb/search_candidate.h"
#include "mediameta/tmdb/summaries.h"
#include "mediameta/tmdb/webapi/client.h"
#include "mediameta/tmdb/webapi/credits.h"
#include "mediameta/tmdb/webapi/movie.h"
#include "mediameta/tmdb/webapi/person.h"
#include "mediameta/tmdb/webapi/search.h"
#include "mediameta/tmdb/webapi/titles.h"
#include "mediameta/tmdb/webapi/tv.h"
#include "util/error.h"

namespace mediameta::tmdb {

inline constexpr char kDefaultLanguage[] = "zh-CN";
inline constexpr std::chrono::milliseconds kDefaultTimeout{10000};

struct clientConfig {
  std::string apiKey;
  std::string language;
  std::string baseURL;
  std::chrono::milliseconds timeout{0};
};

// Trims the texts; fails with "tmdb api key is empty"; fills the default
// language, base URL and timeout (for a timeout of 0 or less).
util::Result<clientConfig> normalizeClientConfig(std::string_view apiKey, std::string_view language,
                                                 std::string_view baseURL, std::chrono::milliseconds timeout);

// The system's door to the TMDB web API: every answer passes through the
// persistent response cache. One client serves all threads; copies share it.
class Client {
 public:
  // A client without web API client: every fetch fails with
  // "tmdb client not initialized".
  Client() = default;

  const std::string& lang() const { return lang_; }
  const std::shared_ptr<metadataCache>& cache() const { return cache_; }

  util::Status requireRawClient() const;
  // Empties the response cache.
  void ClearCache() const;

  // Detail fetches by TMDB id (decimal text); credits only with WithCredits.
  util::Result<model::Metadata> GetMovieInfo(const util::Context& ctx, std::string_view id,
                                             const FetchOptions& options = {}) const;
  util::Result<model::Metadata> GetTVInfo(const util::Context& ctx, std::string_view id,
                                          const FetchOptions& options = {}) const;
  util::Result<model::Metadata> GetTVSeasonInfo(const util::Context& ctx, std::string_view id, int season,
                                                const FetchOptions& options = {}) const;
  util::Result<model::Metadata> GetTVEpisodeInfo(const util::Context& ctx, std::string_view id, int season, int episode,
                                                 const FetchOptions& options = {}) const;
  // The episode count TMDB lists for the season; 0 when it lists none.
  util::Result<int64_t> GetTVSeasonEpisodeCount(const util::Context& ctx, std::string_view id, int season,
                                                const FetchOptions& options = {}) const;
  // Every season in TMDB's order, specials included.
  util::Result<std::vector<TVSeasonSummary>> ListTVSeasons(const util::Context& ctx, std::string_view id,
                                                           const FetchOptions& options = {}) const;
  util::Result<std::vector<TVEpisodeSummary>> ListTVSeasonEpisodes(const util::Context& ctx, std::string_view id,
                                                                   int season, const FetchOptions& options = {}) const;
  util::Result<model::PersonInfo> GetPersonDetail(const util::Context& ctx, std::string_view id,
                                                  const FetchOptions& options = {}) const;

  // Searches: candidates in TMDB's order up to the limit (20 films, 30
  // series by default); an empty first page fails with ErrMovieSearchNoResult
  // or ErrTVSearchNoResult, after one retry without the year (year > 0).
  util::Result<std::vector<SearchCandidate>> SearchMovieCandidates(const util::Context& ctx, const std::string& query,
                                                                   int year, const FetchOptions& options = {}) const;
  util::Result<std::vector<SearchCandidate>> SearchTVCandidates(const util::Context& ctx, const std::string& query,
                                                                int year, const FetchOptions& options = {}) const;
  // The search, then the detail fetch of its first candidate.
  util::Result<model::Metadata> SearchMovieInfo(const util::Context& ctx, const std::string& query, int year,
                                                const FetchOptions& options = {}) const;
  util::Result<model::Metadata> SearchTVInfo(const util::Context& ctx, const std::string& query, int year,
                                             const FetchOptions& options = {}) const;
  util::Result<model::Metadata> SearchTVSeasonInfo(const util::Context& ctx, const std::string& query, int year,
                                                   int season, const FetchOptions& options = {}) const;
  util::Result<model::Metadata> SearchTVEpisodeInfo(const util::Context& ctx, const std::string& query, int year,
                                                    int season, int episode, const FetchOptions& options = {}) const;

  // Copies of the candidates with running times, release years, episode
  // counts and alternative titles from TMDB; the first error ends the call.
  util::Result<std::vector<SearchCandidate>> EnrichSearchCandidates(const util::Context& ctx,
                                                                    const std::vector<SearchCandidate>& candidates,
                                                                    const FetchOptions& options = {}) const;

  // The cached loads, one per TMDB resource; ids are parsed already.
  util::Result<webapi::MovieDetails> loadMovieDetails(const fetchRequest& req, int64_t id) const;
  util::Result<webapi::Credits> loadMovieCredits(const fetchRequest& req, int64_t id) const;
  util::Result<webapi::MovieAlternativeTitles> loadMovieAlternativeTitles(const fetchRequest& req, int64_t id) const;
  util::Result<webapi::Translations> loadMovieTranslations(const fetchRequest& req, int64_t id) const;
  util::Result<webapi::TVDetails> loadTVDetails(const fetchRequest& req, int64_t id) const;
  util::Result<webapi::Credits> loadTVCredits(const fetchRequest& req, int64_t id) const;
  util::Result<webapi::TVAlternativeTitles> loadTVAlternativeTitles(const fetchRequest& req, int64_t id) const;
  util::Result<webapi::Translations> loadTVTranslations(const fetchRequest& req, int64_t id) const;
  util::Result<webapi::TVSeasonDetails> loadTVSeasonDetails(const fetchRequest& req, int64_t id, int season) const;
  util::Result<webapi::TVSeasonCredits> loadTVSeasonCredits(const fetchRequest& req, int64_t id, int season) const;
  util::Result<webapi::TVEpisodeDetails> loadTVEpisodeDetails(const fetchRequest& req, int64_t id, int season,
                                                              int episode) const;
  util::Result<webapi::TVEpisodeCredits> loadTVEpisodeCredits(const fetchRequest& req, int64_t id, int season,
                                                              int episode) const;
  util::Result<webapi::PersonDetails> loadPersonDetails(const fetchRequest& req, int64_t id) const;
  util::Result<webapi::SearchMovies> loadSearchMovies(const fetchRequest& req, const std::string& query, int year,
                                                      int page) const;
  util::Result<webapi::SearchTV> loadSearchTV(const fetchRequest& req, const std::string& query, int year,
                                              int page) const;

 private:
  friend util::Result<Client> NewClientWithConfig(std::string_view, std::string_view, std::string_view,
                                                  std::chrono::milliseconds);

  util::Result<model::Metadata> loadTVSeasonInfo(const fetchRequest& req, int64_t id, int season) const;
  util::Result<model::Metadata> loadTVEpisodeInfo(const fetchRequest& req, int64_t id, int season, int episode) const;
  util::Result<std::vector<SearchCandidate>> searchMovieCandidates(const fetchRequest& req, const std::string& query,
                                                                   int year) const;
  util::Result<std::vector<SearchCandidate>> searchTVCandidates(const fetchRequest& req, const std::string& query,
                                                                int year) const;
  util::Result<std::vector<SearchCandidate>> searchMovieCandidatesOnce(const fetchRequest& req,
                                                                       const std::string& query, int year) const;
  util::Result<std::vector<SearchCandidate>> searchTVCandidatesOnce(const fetchRequest& req, const std::string& query,
                                                                    int year) const;
  util::Result<int64_t> searchTVSeriesID(const fetchRequest& req, const std::string& query, int year) const;
  util::Result<SearchCandidate> enrichSearchCandidate(const fetchRequest& req, const SearchCandidate& candidate) const;

  // One TMDB GET through the cache; a failed request is wrapped by `failure`.
  template <typename T>
  util::Result<T> cachedGet(const fetchRequest& req, const CacheEvent& event, const std::string& key, std::string path,
                            webapi::Params params, std::string_view failure) const;

  std::string lang_;
  std::shared_ptr<const webapi::Client> raw_;
  std::shared_ptr<metadataCache> cache_;
};

util::Result<Client> NewClientWithConfig(std::string_view apiKey, std::string_view language, std::string_view baseURL,
                                         std::chrono::milliseconds timeout);

}  // namespace mediameta::tmdb
