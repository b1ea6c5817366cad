#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "media/command/meta_processor.h"
#include "media/domain/media_item.h"
#include "media/store/store.h"
#include "util/context.h"
#include "util/error.h"

namespace media::command {

// The series and season rows of an episode as TMDB gives them, fetched
// before any lock is taken and written later under the keys' locks.
struct EpisodeAncestors {
  domain::MediaItem series;
  domain::MediaItem season;
};

// The canonical series and season rows of a user: the row of lowest id of
// one type and TMDB id. An upsert rewrites it from a fresh TMDB fetch (the
// response cache bypassed) or inserts it, under the key's advisory lock, on
// the caller's transaction-bound store. With include_deleted a trashed row
// is seen and stays trashed, and a missing row is not created.
class TVCanonicalRows {
 public:
  TVCanonicalRows(const MediaMetaProcessor& processor, std::string user_id)
      : processor_(processor), user_id_(std::move(user_id)) {}

  util::Status UpsertSeries(const util::Context& ctx, store::Store& tx, const std::string& series_id,
                            bool include_deleted) const;
  // An empty season id is allowed for a real season: the fetch gives it.
  util::Status UpsertSeason(const util::Context& ctx, store::Store& tx, const std::string& series_id,
                            const std::string& season_id, int64_t season_number, bool include_deleted) const;
  // Series then season of the episode, live rows only.
  util::Status EnsureForEpisode(const util::Context& ctx, store::Store& tx, const domain::MediaItem& episode) const;
  // The same in two steps, so that no lock is held while TMDB answers: the
  // fetch outside any transaction, the write within one.
  util::Result<EpisodeAncestors> FetchForEpisode(const util::Context& ctx, const domain::MediaItem& episode) const;
  util::Status WriteForEpisode(store::Store& tx, EpisodeAncestors& rows) const;
  // The same, seeing trashed rows (and creating none) for a trashed episode.
  util::Status RefreshForEpisode(const util::Context& ctx, store::Store& tx, const domain::MediaItem& episode) const;

 private:
  util::Status ForEpisode(const util::Context& ctx, store::Store& tx, const domain::MediaItem& episode,
                          bool include_deleted) const;
  util::Result<domain::MediaItem> FetchSeries(const util::Context& ctx, const std::string& series_id) const;
  util::Result<domain::MediaItem> FetchSeason(const util::Context& ctx, const std::string& series_id,
                                              const std::string& season_id, int64_t season_number) const;
  // Finds the fetched row's canonical one under its key's lock and writes over it.
  util::Status WriteFetched(store::Store& tx, domain::MediaItem& row, bool include_deleted) const;
  // Takes the key's advisory lock, then looks the canonical row up.
  util::Result<std::optional<domain::MediaItem>> LockAndFind(store::Store& tx, std::string_view type,
                                                             const std::string& tmdb_id, bool include_deleted) const;
  // Writes `row` over the existing canonical row, keeping its id, times and
  // trash mark, or inserts it when there is none.
  util::Status Write(store::Store& tx, domain::MediaItem& row, const std::optional<domain::MediaItem>& existing,
                     bool include_deleted) const;

  const MediaMetaProcessor& processor_;
  std::string user_id_;
};

// A season number below 0 marks a season TMDB does not have (-2 specials).
inline bool isVirtualSeasonNumber(int64_t season_number) { return season_number < 0; }

// The title of a virtual season: the specials, or the episodes without a season.
inline const char* virtualSeasonTitle(int64_t season_number) { return season_number == -2 ? "特别篇" : "未知季度"; }

}  // namespace media::command
