/*
 * Fetches the series and season rows of a TV key from TMDB and later writes them into the store.
 * The two halves are separate: the Fetch methods only build rows in memory, and Write, run inside
 * the caller's transaction, takes the key's lock and decides from the episodes present at that
 * moment whether to create, update or leave out the row. The caller must therefore fetch first,
 * then write its own episode, then call Write or WriteForEpisode.
 */
#include "media/command/tv_canonical.h"

#include "media/store/fetched_columns.h"
#include "mediameta/tmdb/fetch_option.h"

namespace media::command {

using domain::MediaItem;

namespace {
namespace tv_canonical_cc {

MediaItem NewCanonicalRow(const std::string& user_id, std::string_view type, const std::string& tmdb_id) {
  MediaItem row;
  row.UserID = user_id;
  row.ItemType = std::string(type);
  row.TmdbID = tmdb_id;
  return row;
}

// A row held or trashed above an episode that is shown is shown with it.
util::Status ShowAgain(store::Store& tx, const std::string& user_id, MediaItem& row) {
  if (row.DeletedAt) {
    if (auto restored = tx.RestoreMediaByIDs(user_id, {row.ID}); !restored) return restored;
    row.DeletedAt.reset();
  }
  if (auto shown = tx.ShowReturnedMediaFiles(user_id, {row.ID}); !shown) return shown;
  row.GoneAt.reset();
  return util::Ok();
}

}  // namespace tv_canonical_cc
}  // namespace

util::Status TVCanonicalRows::Write(store::Store& tx, MediaItem& row) const {
  // The lock comes before the count and the lookup, as both must still be true when the row is
  // written. Otherwise two writers could each find no row of the key and each create one.
  if (auto locked = tx.AcquireMediaItemKeyLock(user_id_, row.ItemType, row.TmdbID); !locked) return locked;
  auto family = tx.CountTVFamily(user_id_, row.ItemType, row.TmdbID);
  if (!family) return util::Fail(family.error());
  auto existing = tx.FindMediaItemByTypeAndTmdbID(user_id_, row.ItemType, row.TmdbID, store::RowsSeen::kAll);
  if (!existing) return util::Fail(existing.error());
  if (!*existing) {
    // Shown 0 and Held 1 creates the row; 0 and 0 does not. The latter is still Ok, so success
    // does not tell the caller that a row exists.
    if (family->Shown + family->Held == 0) return util::Ok();
    std::vector<MediaItem> rows{row};
    if (auto status = tx.CreateMediaBatch(rows); !status) return status;
    // The batch worked on a copy, so the row is moved back for the caller to see it as the batch
    // left it.
    row = std::move(rows.front());
    return util::Ok();
  }
  // The fetched row takes over the stored row's identity, so that the update hits that row and the
  // caller sees its real id, creation time and trash mark.
  row.ID = (*existing)->ID;
  row.CreatedAt = (*existing)->CreatedAt;
  row.DeletedAt = (*existing)->DeletedAt;
  if (auto written = tx.UpdateMediaColumns(row, store::MatchColumns()); !written) return written;
  // With no shown episode below it, a trashed row gets the fresh data but stays in the trash.
  if (family->Shown == 0 || (!row.DeletedAt && !row.GoneAt)) return util::Ok();
  return tv_canonical_cc::ShowAgain(tx, user_id_, row);
}

util::Result<MediaItem> TVCanonicalRows::FetchSeries(const util::Context& ctx, const std::string& series_id) const {
  // A cancelled context ends here, before any request is made.
  if (auto status = ctx.Check(); !status) return util::Fail(status.error());
  if (series_id.empty()) return util::Fail("series tmdb id is empty");
  MediaItem row = tv_canonical_cc::NewCanonicalRow(user_id_, domain::kMediaItemTypeSeries, series_id);
  if (auto filled = processor_.ProcessTVSeriesByTmdbID(ctx, row, series_id, {mediameta::tmdb::WithoutCache()});
      !filled) {
    return util::Fail(filled.error());
  }
  return row;
}

util::Result<MediaItem> TVCanonicalRows::FetchSeason(const util::Context& ctx, const std::string& series_id,
                                                     const std::string& season_id, int64_t season_number) const {
  if (auto status = ctx.Check(); !status) return util::Fail(status.error());
  if (series_id.empty()) return util::Fail("series tmdb id is empty");
  MediaItem row = tv_canonical_cc::NewCanonicalRow(user_id_, domain::kMediaItemTypeSeason, season_id);
  row.TopTmdbID = series_id;
  row.SeasonNumber = season_number;
  // A virtual season hangs directly under its series and gets a fixed title, for example 特别篇 for
  // -2. A season number of 0 or more is fetched.
  if (isVirtualSeasonNumber(season_number)) {
    row.ParentTmdbID = series_id;
    row.Title = virtualSeasonTitle(season_number);
  } else if (auto filled = processor_.ProcessTVSeasonByTmdbID(ctx, row, series_id, static_cast<int>(season_number),
                                                              {mediameta::tmdb::WithoutCache()});
             !filled) {
    return util::Fail(filled.error());
  }
  // Checked only after the fetch, because a real season may start with an empty id that the fetch
  // fills in. A virtual season keeps the id it was given, so an empty one fails here. Write needs
  // the id as its key.
  if (row.TmdbID.empty()) return util::Fail("season tmdb id is empty");
  return row;
}

util::Result<EpisodeAncestors> TVCanonicalRows::FetchForEpisode(const util::Context& ctx,
                                                                const MediaItem& episode) const {
  // Both ids are checked before the first fetch, so an episode without a season id costs no
  // request for its series.
  if (episode.TopTmdbID.empty()) return util::Fail("episode top tmdb id is empty");
  if (episode.ParentTmdbID.empty()) return util::Fail("episode parent tmdb id is empty");
  auto series = FetchSeries(ctx, episode.TopTmdbID);
  if (!series) return util::Fail(series.error());
  auto season = FetchSeason(ctx, episode.TopTmdbID, episode.ParentTmdbID, episode.SeasonNumber);
  if (!season) return util::Fail(season.error());
  return EpisodeAncestors{std::move(*series), std::move(*season)};
}

util::Status TVCanonicalRows::WriteForEpisode(store::Store& tx, EpisodeAncestors& rows) const {
  // The series' lock is thus taken before the season's; a writer taking the two the other way
  // round could deadlock with this one. If the season fails, the series is already written, and
  // the caller's transaction has to roll it back.
  if (auto written = Write(tx, rows.series); !written) return written;
  return Write(tx, rows.season);
}

}  // namespace media::command
