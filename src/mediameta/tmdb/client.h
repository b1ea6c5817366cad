#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mediameta/tmdb/fetch_option.h"
#include "mediameta/tmdb/metadata_cache.h"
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

  // One TMDB GET through the cache; a failed request is wrapped by `failure`.
  template <typename T>
  util::Result<T> cachedGet(const fetchRequest& req, const CacheEvent& event, const std::string& key,
                            std::string path, webapi::Params params, std::string_view failure) const;

  std::string lang_;
  std::shared_ptr<const webapi::Client> raw_;
  std::shared_ptr<metadataCache> cache_;
};

util::Result<Client> NewClientWithConfig(std::string_view apiKey, std::string_view language, std::string_view baseURL,
                                         std::chrono::milliseconds timeout);

}  // namespace mediameta::tmdb
