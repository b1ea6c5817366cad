#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mediameta/cache_debug_recorder.h"
#include "mediameta/diagnosis.h"
#include "mediameta/metadata.h"
#include "mediameta/scraper/media_scraper.h"
#include "mediaprobe/model/media_info.h"
#include "util/config.h"
#include "util/context.h"
#include "util/error.h"

namespace mediameta {

// The one entry of the matching side: metadata for a video file or a TMDB
// id in the caller's language, people, season lists, candidate searches and
// diagnoses. Every call but the diagnosis before search is one request of
// the TMDB cache-debug recording. One per process, shared by all threads.
class Provider {
 public:
  Provider(std::shared_ptr<const scraper::MediaScraper> scraper, std::shared_ptr<cacheDebugRecorder> recorder);

  void ClearCache() const;
  util::Result<ScrapeDiagnosis> DiagnoseByFile(const util::Context& ctx, const std::string& path,
                                               const mediaprobe::model::MediaInfo& media,
                                               const tmdb::FetchOptions& options = {}) const;
  util::Result<PreSearchDiagnosis> DiagnosePreSearchByFile(const util::Context& ctx, const std::string& path,
                                                           const mediaprobe::model::MediaInfo& media) const;
  // A TMDB match, or a plain video titled by the file name when nothing
  // suitable was found; errors are deadlines, cancellations, transport and
  // server failures.
  util::Result<Metadata> ExtractByFile(const util::Context& ctx, const std::string& path,
                                       const mediaprobe::model::MediaInfo& media,
                                       const tmdb::FetchOptions& options = {}) const;
  util::Result<Metadata> ExtractMovieByTmdbID(const util::Context& ctx, const std::string& id,
                                              const tmdb::FetchOptions& options = {}) const;
  util::Result<Metadata> ExtractTVEpisodeByTmdbID(const util::Context& ctx, const std::string& id, int season,
                                                  int episode, const tmdb::FetchOptions& options = {}) const;
  util::Result<Metadata> ExtractTVSeasonByTmdbID(const util::Context& ctx, const std::string& id, int season,
                                                 const tmdb::FetchOptions& options = {}) const;
  util::Result<Metadata> ExtractTVSeriesByTmdbID(const util::Context& ctx, const std::string& id,
                                                 const tmdb::FetchOptions& options = {}) const;
  util::Result<model::PersonInfo> GetPersonDetail(const util::Context& ctx, const std::string& id,
                                                  const tmdb::FetchOptions& options = {}) const;
  util::Result<std::vector<tmdb::TVEpisodeSummary>> ListTVSeasonEpisodes(const util::Context& ctx,
                                                                         const std::string& id, int season,
                                                                         const tmdb::FetchOptions& options = {}) const;
  util::Result<std::vector<tmdb::TVSeasonSummary>> ListTVSeasons(const util::Context& ctx, const std::string& id,
                                                                 const tmdb::FetchOptions& options = {}) const;
  util::Result<std::vector<tmdb::SearchCandidate>> SearchMovieCandidates(const util::Context& ctx,
                                                                         const std::string& query, int year,
                                                                         const tmdb::FetchOptions& options = {}) const;
  util::Result<std::vector<tmdb::SearchCandidate>> SearchTVCandidates(const util::Context& ctx,
                                                                      const std::string& query, int year,
                                                                      const tmdb::FetchOptions& options = {}) const;

  void StartCacheDebugRecord() const;
  // Ends the recording and logs its summary at debug level.
  CacheDebugSummary StopCacheDebugRecord() const;

 private:
  // Runs `fn` with the caller's options followed by an observer that counts
  // the call's cache events, as one request named `entry` of the recording.
  template <typename Fn>
  auto decorateRequest(const char* entry, const util::Context& ctx, const tmdb::FetchOptions& options, Fn&& fn) const
      -> decltype(fn(ctx, options));

  std::shared_ptr<const scraper::MediaScraper> mediaScraper_;
  std::shared_ptr<cacheDebugRecorder> cacheDebugRecorder_;
};

// A provider over a new scraper from the configuration's TMDB block and a
// fresh cache-debug recorder.
util::Result<std::shared_ptr<Provider>> NewProvider(const util::Config& config);

// Builds the process-wide provider once; only the first call reports its
// failure ("tmdb api key is empty").
util::Status Init(const util::Config& config);
// The process-wide provider, built from the process configuration on first
// use; the process ends with "media meta init failed: ..." when it cannot be.
std::shared_ptr<Provider> GetInstance();

}  // namespace mediameta
