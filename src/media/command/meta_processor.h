#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/command/meta_providers.h"
#include "media/domain/media_item.h"
#include "mediameta/tmdb/fetch_option.h"
#include "settings/store/store.h"
#include "util/context.h"
#include "util/error.h"
#include "util/unique_fd.h"

namespace media::command {

// The candidate searches of a manual scrape, in the user's TMDB language.
class ManualScrapeCandidateSearcher {
 public:
  virtual ~ManualScrapeCandidateSearcher() = default;
  virtual util::Result<std::vector<mediameta::tmdb::SearchCandidate>> SearchMovieCandidates(
      const util::Context& ctx, const std::string& keyword, int year,
      const mediameta::tmdb::FetchOptions& options = {}) const = 0;
  virtual util::Result<std::vector<mediameta::tmdb::SearchCandidate>> SearchTVCandidates(
      const util::Context& ctx, const std::string& keyword, int year,
      const mediameta::tmdb::FetchOptions& options = {}) const = 0;
};

// Turns one video file of a user, or a TMDB id, into the fields of a
// catalogue item; never writes the database. Every metadata call carries
// the user's TMDB language in front of the caller's options, and its TMDB
// requests take the user's turn of the request limit. Stateless.
class MediaMetaProcessor : public ManualScrapeCandidateSearcher {
 public:
  // The settings store may be null: then the provider's default language.
  MediaMetaProcessor(std::string user_id, std::shared_ptr<const mediaMetaProvider> meta_provider,
                     std::shared_ptr<const mediaProbeProvider> probe_provider,
                     std::shared_ptr<settings::store::Store> settings_store);

  // Size, probe facts, tracks, subtitles and metadata of the file at the
  // item's catalogue path. A path that leads outside the user's home is
  // refused (util::kErrOutsideHome) before any file access; errors of the
  // file system, prober and provider come back unwrapped.
  util::Status Process(domain::MediaItem& item, const mediameta::tmdb::FetchOptions& options = {}) const;
  util::Status ProcessWithContext(const util::Context& ctx, domain::MediaItem& item,
                                  const mediameta::tmdb::FetchOptions& options = {}) const;
  // Reads the file's size, modification time, duration, tracks and
  // subtitles into the item afresh, and nothing of its match; a file that
  // cannot be played fails with kErrMediaFileNotPlayable.
  util::Status ProcessFileFactsWithContext(const util::Context& ctx, domain::MediaItem& item) const;

  // Fill the item from TMDB alone; its tracks and subtitles are emptied.
  util::Status ProcessMovieByTmdbID(const util::Context& ctx, domain::MediaItem& item, const std::string& tmdb_id,
                                    const mediameta::tmdb::FetchOptions& options = {}) const;
  util::Status ProcessTVSeriesByTmdbID(const util::Context& ctx, domain::MediaItem& item, const std::string& series_id,
                                       const mediameta::tmdb::FetchOptions& options = {}) const;
  util::Status ProcessTVSeasonByTmdbID(const util::Context& ctx, domain::MediaItem& item, const std::string& series_id,
                                       int season, const mediameta::tmdb::FetchOptions& options = {}) const;
  util::Status ProcessTVEpisodeByTmdbID(const util::Context& ctx, domain::MediaItem& item, const std::string& series_id,
                                        int season, int episode,
                                        const mediameta::tmdb::FetchOptions& options = {}) const;

  util::Result<std::vector<mediameta::tmdb::SearchCandidate>> SearchMovieCandidates(
      const util::Context& ctx, const std::string& keyword, int year,
      const mediameta::tmdb::FetchOptions& options = {}) const override;
  util::Result<std::vector<mediameta::tmdb::SearchCandidate>> SearchTVCandidates(
      const util::Context& ctx, const std::string& keyword, int year,
      const mediameta::tmdb::FetchOptions& options = {}) const override;
  util::Result<std::vector<mediameta::tmdb::TVSeasonSummary>> ListTVSeasons(
      const util::Context& ctx, const std::string& series_id, const mediameta::tmdb::FetchOptions& options = {}) const;
  util::Result<std::vector<mediameta::tmdb::TVEpisodeSummary>> ListTVSeasonEpisodes(
      const util::Context& ctx, const std::string& series_id, int season,
      const mediameta::tmdb::FetchOptions& options = {}) const;

 private:
  // The item's file, opened beneath the user's home, and its absolute path,
  // a name for the parser and for messages.
  struct openedFile {
    std::string full_path;
    util::UniqueFd fd;
  };
  // Opens the item's file, reading its size and modification time unless
  // the item has a size.
  util::Result<openedFile> openFile(domain::MediaItem& item) const;
  // Probes the playable file into the item's duration, tracks and subtitles.
  util::Result<mediaprobe::model::MediaInfo> probeFile(const util::Context& ctx, domain::MediaItem& item,
                                                       const openedFile& file) const;
  util::Status fillMediaMetadata(const util::Context& ctx, domain::MediaItem& item, const openedFile& file,
                                 const mediameta::tmdb::FetchOptions& options) const;
  util::Status fillMovieMetadataResult(domain::MediaItem& item, const mediameta::Metadata& result) const;
  util::Status fillTVMetadataResult(domain::MediaItem& item, const mediameta::Metadata& result) const;
  // The context of a metadata call made for the user: its TMDB requests
  // count as the user's.
  util::Context asUser(const util::Context& ctx) const;
  // The user's language option followed by the caller's options.
  mediameta::tmdb::FetchOptions withTMDBLanguageOption(const mediameta::tmdb::FetchOptions& options) const;

  std::string userID_;
  std::shared_ptr<const mediaMetaProvider> metaProvider_;
  std::shared_ptr<const mediaProbeProvider> probeProvider_;
  std::shared_ptr<settings::store::Store> settingsStore_;
};

MediaMetaProcessor NewMediaMetaProcessorWithProvidersAndSettingsStore(
    std::string user_id, std::shared_ptr<const mediaMetaProvider> meta_provider,
    std::shared_ptr<const mediaProbeProvider> probe_provider, std::shared_ptr<settings::store::Store> settings_store);

}  // namespace media::command
