#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mediameta/metadata.h"
#include "mediameta/tmdb/fetch_option.h"
#include "mediameta/tmdb/search_candidate.h"
#include "mediameta/tmdb/summaries.h"
#include "mediaprobe/model/media_info.h"
#include "mediaprobe/provider.h"
#include "util/context.h"
#include "util/error.h"

namespace mediameta {
class Provider;
}  // namespace mediameta

namespace media::command {

// What the metadata processor asks of the metadata provider. Every call
// takes the caller's context and TMDB fetch options; errors come back as the
// provider gave them.
class mediaMetaProvider {
 public:
  virtual ~mediaMetaProvider() = default;
  virtual util::Result<mediameta::Metadata> ExtractByFile(const util::Context& ctx, const std::string& path,
                                                          const mediaprobe::model::MediaInfo& media,
                                                          const mediameta::tmdb::FetchOptions& options) const = 0;
  virtual util::Result<mediameta::Metadata> ExtractMovieByTmdbID(
      const util::Context& ctx, const std::string& id, const mediameta::tmdb::FetchOptions& options) const = 0;
  virtual util::Result<mediameta::Metadata> ExtractTVEpisodeByTmdbID(
      const util::Context& ctx, const std::string& id, int season, int episode,
      const mediameta::tmdb::FetchOptions& options) const = 0;
  virtual util::Result<mediameta::Metadata> ExtractTVSeasonByTmdbID(
      const util::Context& ctx, const std::string& id, int season,
      const mediameta::tmdb::FetchOptions& options) const = 0;
  virtual util::Result<mediameta::Metadata> ExtractTVSeriesByTmdbID(
      const util::Context& ctx, const std::string& id, const mediameta::tmdb::FetchOptions& options) const = 0;
  virtual util::Result<std::vector<mediameta::tmdb::TVEpisodeSummary>> ListTVSeasonEpisodes(
      const util::Context& ctx, const std::string& id, int season,
      const mediameta::tmdb::FetchOptions& options) const = 0;
  virtual util::Result<std::vector<mediameta::tmdb::TVSeasonSummary>> ListTVSeasons(
      const util::Context& ctx, const std::string& id, const mediameta::tmdb::FetchOptions& options) const = 0;
  virtual util::Result<std::vector<mediameta::tmdb::SearchCandidate>> SearchMovieCandidates(
      const util::Context& ctx, const std::string& keyword, int year,
      const mediameta::tmdb::FetchOptions& options) const = 0;
  virtual util::Result<std::vector<mediameta::tmdb::SearchCandidate>> SearchTVCandidates(
      const util::Context& ctx, const std::string& keyword, int year,
      const mediameta::tmdb::FetchOptions& options) const = 0;
};

// What the metadata processor asks of the media prober.
class mediaProbeProvider {
 public:
  virtual ~mediaProbeProvider() = default;
  // Probes the open file `video`.
  virtual util::Result<mediaprobe::model::MediaInfo> Probe(const util::Context& ctx, int video) const = 0;
};

// The metadata provider of the matching side behind mediaMetaProvider.
std::shared_ptr<const mediaMetaProvider> NewMetaProviderOf(std::shared_ptr<const mediameta::Provider> provider);
// A prober behind mediaProbeProvider; the prober must outlive the result.
std::shared_ptr<const mediaProbeProvider> NewProbeProviderOf(const mediaprobe::Provider& prober);

}  // namespace media::command
