#include "media/command/tv_canonical.h"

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

}  // namespace tv_canonical_cc
}  // namespace

util::Result<std::optional<MediaItem>> TVCanonicalRows::LockAndFind(store::Store& tx, std::string_view type,
                                                                    const std::string& tmdb_id,
                                                                    bool include_deleted) const {
  if (auto locked = tx.AcquireMediaItemKeyLock(user_id_, type, tmdb_id); !locked) return util::Fail(locked.error());
  return tx.FindMediaItemByTypeAndTmdbID(user_id_, type, tmdb_id, include_deleted);
}

util::Status TVCanonicalRows::Write(store::Store& tx, MediaItem& row, const std::optional<MediaItem>& existing,
                                    bool include_deleted) const {
  if (!existing) {
    std::vector<MediaItem> rows{row};
    if (auto status = tx.CreateMediaBatch(rows); !status) return status;
    row = std::move(rows.front());
    return util::Ok();
  }
  row.ID = existing->ID;
  row.CreatedAt = existing->CreatedAt;
  row.UpdatedAt = existing->UpdatedAt;
  row.DeletedAt = existing->DeletedAt;
  return include_deleted ? tx.UpdateMediaIncludingDeleted(row) : tx.UpdateMedia(row);
}

util::Result<MediaItem> TVCanonicalRows::FetchSeries(const util::Context& ctx, const std::string& series_id) const {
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
  if (isVirtualSeasonNumber(season_number)) {
    row.ParentTmdbID = series_id;
    row.Title = virtualSeasonTitle(season_number);
  } else if (auto filled = processor_.ProcessTVSeasonByTmdbID(ctx, row, series_id, static_cast<int>(season_number),
                                                              {mediameta::tmdb::WithoutCache()});
             !filled) {
    return util::Fail(filled.error());
  }
  if (row.TmdbID.empty()) return util::Fail("season tmdb id is empty");
  return row;
}

util::Status TVCanonicalRows::WriteFetched(store::Store& tx, MediaItem& row, bool include_deleted) const {
  auto existing = LockAndFind(tx, row.ItemType, row.TmdbID, include_deleted);
  if (!existing) return util::Fail(existing.error());
  if (!*existing && include_deleted) return util::Ok();
  return Write(tx, row, *existing, include_deleted);
}

util::Status TVCanonicalRows::UpsertSeries(const util::Context& ctx, store::Store& tx, const std::string& series_id,
                                           bool include_deleted) const {
  if (auto status = ctx.Check(); !status) return status;
  if (series_id.empty()) return util::Fail("series tmdb id is empty");
  auto existing = LockAndFind(tx, domain::kMediaItemTypeSeries, series_id, include_deleted);
  if (!existing) return util::Fail(existing.error());
  if (!*existing && include_deleted) return util::Ok();
  auto row = FetchSeries(ctx, series_id);
  if (!row) return util::Fail(row.error());
  return Write(tx, *row, *existing, include_deleted);
}

util::Status TVCanonicalRows::UpsertSeason(const util::Context& ctx, store::Store& tx, const std::string& series_id,
                                           const std::string& season_id, int64_t season_number,
                                           bool include_deleted) const {
  auto row = FetchSeason(ctx, series_id, season_id, season_number);
  if (!row) return util::Fail(row.error());
  return WriteFetched(tx, *row, include_deleted);
}

util::Result<EpisodeAncestors> TVCanonicalRows::FetchForEpisode(const util::Context& ctx,
                                                                const MediaItem& episode) const {
  if (episode.TopTmdbID.empty()) return util::Fail("episode top tmdb id is empty");
  if (episode.ParentTmdbID.empty()) return util::Fail("episode parent tmdb id is empty");
  auto series = FetchSeries(ctx, episode.TopTmdbID);
  if (!series) return util::Fail(series.error());
  auto season = FetchSeason(ctx, episode.TopTmdbID, episode.ParentTmdbID, episode.SeasonNumber);
  if (!season) return util::Fail(season.error());
  return EpisodeAncestors{std::move(*series), std::move(*season)};
}

util::Status TVCanonicalRows::WriteForEpisode(store::Store& tx, EpisodeAncestors& rows) const {
  if (auto written = WriteFetched(tx, rows.series, false); !written) return written;
  return WriteFetched(tx, rows.season, false);
}

util::Status TVCanonicalRows::ForEpisode(const util::Context& ctx, store::Store& tx, const MediaItem& episode,
                                         bool include_deleted) const {
  if (episode.TopTmdbID.empty()) return util::Fail("episode top tmdb id is empty");
  if (episode.ParentTmdbID.empty()) return util::Fail("episode parent tmdb id is empty");
  if (auto status = UpsertSeries(ctx, tx, episode.TopTmdbID, include_deleted); !status) return status;
  return UpsertSeason(ctx, tx, episode.TopTmdbID, episode.ParentTmdbID, episode.SeasonNumber, include_deleted);
}

util::Status TVCanonicalRows::EnsureForEpisode(const util::Context& ctx, store::Store& tx,
                                               const MediaItem& episode) const {
  auto rows = FetchForEpisode(ctx, episode);
  if (!rows) return util::Fail(rows.error());
  return WriteForEpisode(tx, *rows);
}

util::Status TVCanonicalRows::RefreshForEpisode(const util::Context& ctx, store::Store& tx,
                                                const MediaItem& episode) const {
  return ForEpisode(ctx, tx, episode, episode.DeletedAt.has_value());
}

}  // namespace media::command
