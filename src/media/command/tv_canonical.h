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

// The canonical series and season rows of a user: one row of a type and
// TMDB id, whether shown, held for files found gone or trashed. A row is
// fetched from TMDB (the response cache bypassed) before any lock is taken,
// and written later under its key's advisory lock on the caller's
// transaction-bound store, so that no other writer waits on TMDB. What is
// written follows the episodes below the row as they are then, after the
// caller wrote its own.
class TVCanonicalRows {
 public:
  TVCanonicalRows(const MediaMetaProcessor& processor, std::string user_id)
      : processor_(processor), user_id_(std::move(user_id)) {}

  util::Result<domain::MediaItem> FetchSeries(const util::Context& ctx, const std::string& series_id) const;
  // An empty season id is allowed for a real season: the fetch gives it. A
  // virtual season is made up without a request.
  util::Result<domain::MediaItem> FetchSeason(const util::Context& ctx, const std::string& series_id,
                                              const std::string& season_id, int64_t season_number) const;
  // The episode's series then season.
  util::Result<EpisodeAncestors> FetchForEpisode(const util::Context& ctx, const domain::MediaItem& episode) const;

  // Writes a fetched row over the row of its key, seen wherever it is (a
  // shown one first): the fetched columns only, so that its id, times,
  // trash mark and hold stay, and it is shown again once an episode below
  // it is. With no row of the key it is made when an episode below it is
  // out of the trash; an ancestor of trashed episodes alone is never made.
  util::Status Write(store::Store& tx, domain::MediaItem& row) const;
  // Series then season.
  util::Status WriteForEpisode(store::Store& tx, EpisodeAncestors& rows) const;

 private:
  const MediaMetaProcessor& processor_;
  std::string user_id_;
};

// A season number below 0 marks a season TMDB does not have (-2 specials).
inline bool isVirtualSeasonNumber(int64_t season_number) { return season_number < 0; }

// The title of a virtual season: the specials, or the episodes without a season.
inline const char* virtualSeasonTitle(int64_t season_number) { return season_number == -2 ? "特别篇" : "未知季度"; }

}  // namespace media::command
