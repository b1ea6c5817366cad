/*
 * Puts the concrete metadata provider and media prober behind the two abstract interfaces that the
 * command code works with. Each adapter method passes its arguments on unchanged and returns what
 * comes back, errors included, so no retry, caching or translation happens at this layer. The two
 * adapters differ in ownership: the metadata one shares its provider, while the probe one only
 * borrows its prober.
 */
#include "media/command/meta_providers.h"

#include "mediameta/provider.h"

namespace media::command {
namespace {
namespace meta_providers_cc {

using mediameta::Metadata;
using mediameta::tmdb::FetchOptions;
using mediameta::tmdb::SearchCandidate;

// Reachable only through NewMetaProviderOf. An operation added to mediaMetaProvider as a pure
// virtual needs an override here too, or this class stays abstract and the factory stops
// compiling.
class metaProviderAdapter : public mediaMetaProvider {
 public:
  // The pointer must not be null: it is not checked here, and each method dereferences it.
  explicit metaProviderAdapter(std::shared_ptr<const mediameta::Provider> provider) : p_(std::move(provider)) {}

  util::Result<Metadata> ExtractByFile(const util::Context& ctx, const std::string& path,
                                       const mediaprobe::model::MediaInfo& media,
                                       const FetchOptions& options) const override {
    return p_->ExtractByFile(ctx, path, media, options);
  }
  util::Result<Metadata> ExtractMovieByTmdbID(const util::Context& ctx, const std::string& id,
                                              const FetchOptions& options) const override {
    return p_->ExtractMovieByTmdbID(ctx, id, options);
  }
  util::Result<Metadata> ExtractTVEpisodeByTmdbID(const util::Context& ctx, const std::string& id, int season,
                                                  int episode, const FetchOptions& options) const override {
    return p_->ExtractTVEpisodeByTmdbID(ctx, id, season, episode, options);
  }
  util::Result<Metadata> ExtractTVSeasonByTmdbID(const util::Context& ctx, const std::string& id, int season,
                                                 const FetchOptions& options) const override {
    return p_->ExtractTVSeasonByTmdbID(ctx, id, season, options);
  }
  util::Result<Metadata> ExtractTVSeriesByTmdbID(const util::Context& ctx, const std::string& id,
                                                 const FetchOptions& options) const override {
    return p_->ExtractTVSeriesByTmdbID(ctx, id, options);
  }
  util::Result<std::vector<mediameta::tmdb::TVEpisodeSummary>> ListTVSeasonEpisodes(
      const util::Context& ctx, const std::string& id, int season, const FetchOptions& options) const override {
    return p_->ListTVSeasonEpisodes(ctx, id, season, options);
  }
  util::Result<std::vector<mediameta::tmdb::TVSeasonSummary>> ListTVSeasons(
      const util::Context& ctx, const std::string& id, const FetchOptions& options) const override {
    return p_->ListTVSeasons(ctx, id, options);
  }
  util::Result<std::vector<SearchCandidate>> SearchMovieCandidates(const util::Context& ctx, const std::string& keyword,
                                                                   int year,
                                                                   const FetchOptions& options) const override {
    return p_->SearchMovieCandidates(ctx, keyword, year, options);
  }
  util::Result<std::vector<SearchCandidate>> SearchTVCandidates(const util::Context& ctx, const std::string& keyword,
                                                                int year, const FetchOptions& options) const override {
    return p_->SearchTVCandidates(ctx, keyword, year, options);
  }

 private:
  // Shared ownership keeps the provider alive for as long as an adapter exists, even after the
  // caller drops its own pointer.
  std::shared_ptr<const mediameta::Provider> p_;
};

class probeProviderAdapter : public mediaProbeProvider {
 public:
  // Binds to the caller's object without copying it, so a temporary must not be passed.
  explicit probeProviderAdapter(const mediaprobe::Provider& prober) : prober_(prober) {}

  // The descriptor is only handed through; this method neither opens nor closes it.
  util::Result<mediaprobe::model::MediaInfo> Probe(const util::Context& ctx, int video) const override {
    return prober_.Probe(ctx, video);
  }

 private:
  // A reference cannot be reseated, so an adapter serves one prober for its whole life and cannot
  // be assigned to.
  const mediaprobe::Provider& prober_;
};

}  // namespace meta_providers_cc
}  // namespace

std::shared_ptr<const mediaMetaProvider> NewMetaProviderOf(std::shared_ptr<const mediameta::Provider> provider) {
  return std::make_shared<meta_providers_cc::metaProviderAdapter>(std::move(provider));
}

std::shared_ptr<const mediaProbeProvider> NewProbeProviderOf(const mediaprobe::Provider& prober) {
  return std::make_shared<meta_providers_cc::probeProviderAdapter>(prober);
}

}  // namespace media::command
