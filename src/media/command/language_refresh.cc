#include <optional>

#include "logging/eventlog.h"
#include "media/command/language_refresh_batches.h"
#include "media/command/match_changed.h"
#include "media/command/operator.h"
#include "media/command/tv_canonical.h"
#include "media/domain/logger.h"
#include "media/store/fetched_columns.h"
#include "media/store/write_locks.h"
#include "mediameta/tmdb/fetch_option.h"
#include "mediameta/tmdb/service_fault.h"

namespace media::command {

using domain::MediaItem;

namespace {
namespace language_refresh_cc {

using logging::eventlog::Field;

std::string TextField(std::string_view name, std::string_view value) { return Field(name, value); }

// A new row of the old row's identity and place, to be filled by a fetch.
MediaItem BuildLanguageRefreshBaseItem(const MediaItem& old) {
  MediaItem item;
  item.ID = old.ID;
  item.UserID = old.UserID;
  item.ItemType = old.ItemType;
  return item;
}

// A row as the refresh read it and its texts as TMDB gives them now.
struct FetchedRow {
  MediaItem read;
  MediaItem fetched;
};

// The series and season of a season batch as TMDB gives them now; the
// series is missing when only a stored row is to be rewritten and there is
// none.
struct FetchedAncestors {
  std::optional<MediaItem> series;
  MediaItem season;
};

// One batch: every fetch first, outside any transaction, then one short
// transaction that writes the fetched texts over the rows as they are then,
// read under their locks. Each row's write, and the ancestor rewrite, runs
// under a savepoint: a row that fails (TMDB or SQL) is logged and left out,
// and the rest of the batch goes on. A row the user matched, unmatched or
// removed meanwhile is left to that change.
class LanguageRefreshBatchRun {
 public:
  LanguageRefreshBatchRun(const MediaOperator& op, const util::Context& ctx)
      : op_(op),
        ctx_(ctx),
        canonical_(op.MetaProcessor, op.UserID),
        log_(domain::GetLogger(op.UserID, {"tmdb-language"})) {}

  util::Result<std::vector<MediaItem>> Run(const languageRefreshBatch& batch) {
    if (batch.kind == kLanguageRefreshBatchMovies) return RefreshRows(batch.items);
    if (batch.kind == kLanguageRefreshBatchEpisodeSeason) return RefreshSeason(batch.items);
    return util::Fail("unsupported language refresh batch kind: " + batch.kind);
  }

 private:
  util::Result<std::vector<MediaItem>> RefreshSeason(const std::vector<MediaItem>& episodes) {
    const MediaItem& first = episodes.front();
    const bool include_deleted = first.DeletedAt.has_value();
    if (isVirtualSeasonNumber(first.SeasonNumber)) {
      // TMDB has no such season: only the series row is fetched again.
      if (auto live = ctx_.Check(); !live) return util::Fail(live.error());
      auto series = FetchSeries(first.TopTmdbID, include_deleted);
      util::Status status = series ? util::Ok() : util::Fail(series.error());
      if (series && *series) {
        status = op_.Store->WithTx([&](store::Store& tx) { return canonical_.Write(tx, **series); });
      }
      if (!status) {
        if (auto live = ctx_.Check(); !live) return util::Fail(live.error());
        LogItemSkipped(first, status.error());
        return std::vector<MediaItem>();
      }
      return episodes;
    }
    auto fetched = FetchRows(episodes);
    if (!fetched) return util::Fail(fetched.error());
    if (fetched->empty()) return std::vector<MediaItem>();
    const MediaItem& anchor = fetched->front().read;
    auto ancestors = FetchAncestors(anchor);
    if (!ancestors) {
      if (auto live = ctx_.Check(); !live) return util::Fail(live.error());
      LogAncestorsSkipped(anchor, ancestors.error());
    }
    return WriteRows(*fetched, ancestors ? std::optional(std::move(*ancestors)) : std::nullopt, anchor);
  }

  util::Result<std::vector<MediaItem>> RefreshRows(const std::vector<MediaItem>& rows) {
    auto fetched = FetchRows(rows);
    if (!fetched) return util::Fail(fetched.error());
    if (fetched->empty()) return std::vector<MediaItem>();
    return WriteRows(*fetched, std::nullopt, fetched->front().read);
  }

  // The texts of each row as TMDB gives them now; a row whose fetch fails is
  // logged and left out, unless TMDB itself fails.
  util::Result<std::vector<FetchedRow>> FetchRows(const std::vector<MediaItem>& rows) const {
    const mediameta::tmdb::FetchOptions options{mediameta::tmdb::WithoutCache()};
    std::vector<FetchedRow> fetched;
    for (const auto& old : rows) {
      if (auto live = ctx_.Check(); !live) return util::Fail(live.error());
      MediaItem item = BuildLanguageRefreshBaseItem(old);
      auto filled = old.ItemType == domain::kMediaItemTypeEpisode
                        ? op_.MetaProcessor.ProcessTVEpisodeByTmdbID(ctx_, item, old.TopTmdbID,
                                                                     static_cast<int>(old.SeasonNumber),
                                                                     static_cast<int>(old.EpisodeNumber), options)
                        : op_.MetaProcessor.ProcessMovieByTmdbID(ctx_, item, old.TmdbID, options);
      if (!filled) {
        if (auto live = ctx_.Check(); !live) return util::Fail(live.error());
        // TMDB out of reach fails every row alike, and no row is to blame.
        if (mediameta::tmdb::IsServiceFault(filled.error())) return util::Fail(filled.error());
        LogItemSkipped(old, filled.error());
        continue;
      }
      fetched.push_back({old, std::move(item)});
    }
    return fetched;
  }

  // The series row to rewrite; none, without a request, when only a stored
  // row is to be rewritten and there is none.
  util::Result<std::optional<MediaItem>> FetchSeries(const std::string& series_id, bool include_deleted) const {
    if (include_deleted) {
      auto stored = op_.Store->FindMediaItemByTypeAndTmdbID(op_.UserID, domain::kMediaItemTypeSeries, series_id,
                                                            store::RowsSeen::kAll);
      if (!stored) return util::Fail(stored.error());
      if (!*stored) return std::optional<MediaItem>();
    }
    auto series = canonical_.FetchSeries(ctx_, series_id);
    if (!series) return util::Fail(series.error());
    return std::optional(std::move(*series));
  }

  util::Result<FetchedAncestors> FetchAncestors(const MediaItem& episode) const {
    FetchedAncestors rows;
    auto series = FetchSeries(episode.TopTmdbID, episode.DeletedAt.has_value());
    if (!series) return util::Fail(series.error());
    rows.series = std::move(*series);
    auto season = canonical_.FetchSeason(ctx_, episode.TopTmdbID, episode.ParentTmdbID, episode.SeasonNumber);
    if (!season) return util::Fail(season.error());
    rows.season = std::move(*season);
    return rows;
  }

  // The fetched texts over the rows as they are now, then the series and
  // season rows as those rows stand after it (a trash made meanwhile
  // stands with its family), in one transaction that waits on nothing but
  // the database.
  util::Result<std::vector<MediaItem>> WriteRows(const std::vector<FetchedRow>& fetched,
                                                 std::optional<FetchedAncestors> ancestors, const MediaItem& anchor) {
    std::vector<MediaItem> refreshed;
    auto status = op_.Store->WithTx([&](store::Store& tx) -> util::Status {
      refreshed.clear();
      if (auto live = ctx_.Check(); !live) return live;
      store::WriteLocks locks;
      for (const auto& row : fetched) locks.TVKeysOf(row.read).Row(row.read.ID);
      auto locked = locks.Take(tx, op_.UserID);
      if (!locked) return util::Fail(locked.error());
      for (const auto& row : fetched) {
        util::Status written = MatchUnchanged(*locked, row.read);
        MediaItem item = row.fetched;
        if (written) {
          written =
              tx.WithSavepoint([&](store::Store& sp) { return sp.UpdateMediaColumns(item, store::TMDBTextColumns()); });
        }
        if (!written) {
          LogItemSkipped(row.read, written.error());
          continue;
        }
        refreshed.push_back(std::move(item));
      }
      if (!ancestors || refreshed.empty()) return util::Ok();
      auto written = tx.WithSavepoint([&](store::Store& sp) -> util::Status {
        if (ancestors->series) {
          if (auto series = canonical_.Write(sp, *ancestors->series); !series) return series;
        }
        return canonical_.Write(sp, ancestors->season);
      });
      if (!written) LogAncestorsSkipped(anchor, written.error());
      return util::Ok();
    });
    if (!status) return util::Fail(status.error());
    return refreshed;
  }

  void LogItemSkipped(const MediaItem& row, const util::Error& error) const {
    logging::eventlog::Warn(
        log_, "媒体语言刷新已跳过",
        {Field("媒体ID", row.ID), TextField("媒体类型", row.ItemType), TextField("TMDB ID", row.TmdbID),
         TextField("路径", row.Path), TextField("错误", error.message())});
  }

  void LogAncestorsSkipped(const MediaItem& episode, const util::Error& error) const {
    logging::eventlog::Warn(log_, "剧集父级语言刷新已跳过",
                            {Field("媒体ID", episode.ID), TextField("剧集TMDB ID", episode.TopTmdbID),
                             TextField("季度TMDB ID", episode.ParentTmdbID), TextField("路径", episode.Path),
                             TextField("错误", error.message())});
  }

  const MediaOperator& op_;
  const util::Context& ctx_;
  TVCanonicalRows canonical_;
  logging::Entry log_;
};

// The batches of one group of rows, each committed and announced on its own.
BatchedCount RefreshMediaLanguageItems(const MediaOperator& op, const util::Context& ctx,
                                       const std::vector<MediaItem>& rows) {
  BatchedCount done;
  for (const auto& batch : buildLanguageRefreshBatches(rows)) {
    if (auto live = ctx.Check(); !live) {
      done.Status = live;
      return done;
    }
    auto rows_done = LanguageRefreshBatchRun(op, ctx).Run(batch);
    if (!rows_done) {
      done.Status = util::Fail(rows_done.error());
      return done;
    }
    std::vector<MediaItem> refreshed = std::move(*rows_done);
    if (refreshed.empty()) continue;
    done.Count += static_cast<int64_t>(refreshed.size());
    op.EventPublisher.PublishMediaItemChange(std::string(event::kMediaItemChangeRefresh), std::move(refreshed));
  }
  return done;
}

}  // namespace language_refresh_cc
}  // namespace

BatchedCount MediaOperator::RefreshMediaLanguageByLibraryPath(const std::string& library_path) const {
  return RefreshMediaLanguageByLibraryPathWithContext(util::Context::Background(), library_path);
}

BatchedCount MediaOperator::RefreshMediaLanguageByLibraryPathWithContext(const util::Context& ctx,
                                                                         const std::string& library_path) const {
  BatchedCount done;
  auto rows = Store->GetMediaItemsByLibraryPath(UserID, library_path, true);
  if (!rows) {
    done.Status = util::Fail(rows.error());
    return done;
  }
  std::vector<MediaItem> live;
  std::vector<MediaItem> trashed;
  for (auto& row : *rows) (row.DeletedAt ? trashed : live).push_back(std::move(row));
  for (const auto* group : {&live, &trashed}) {
    BatchedCount part = language_refresh_cc::RefreshMediaLanguageItems(*this, ctx, *group);
    done.Count += part.Count;
    if (!part.Status) {
      done.Status = part.Status;
      return done;
    }
  }
  return done;
}

}  // namespace media::command
