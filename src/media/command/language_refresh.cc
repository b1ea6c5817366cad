#include "logging/eventlog.h"
#include "media/command/item_reset.h"
#include "media/command/language_refresh_batches.h"
#include "media/command/operator.h"
#include "media/command/tv_canonical.h"
#include "media/domain/logger.h"
#include "mediameta/tmdb/fetch_option.h"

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
  item.CreatedAt = old.CreatedAt;
  item.UpdatedAt = old.UpdatedAt;
  item.DeletedAt = old.DeletedAt;
  item.UserID = old.UserID;
  item.Path = old.Path;
  item.ParentID = old.ParentID;
  item.ItemType = old.ItemType;
  item.ManualMatch = old.ManualMatch;
  return item;
}

// One batch on one transaction. Each row's write, and the ancestor rewrite,
// runs under a savepoint: a row that fails (TMDB or SQL) is logged, rolled
// back and left out, and the rest of the batch goes on.
class LanguageRefreshBatchRun {
 public:
  LanguageRefreshBatchRun(const MediaOperator& op, const util::Context& ctx, store::Store& tx)
      : op_(op), ctx_(ctx), tx_(tx), log_(domain::GetLogger(op.UserID, {"tmdb-language"})) {}

  util::Result<std::vector<MediaItem>> Run(const languageRefreshBatch& batch) {
    if (batch.kind == kLanguageRefreshBatchMovies) return RefreshRows(batch.items);
    if (batch.kind == kLanguageRefreshBatchEpisodeSeason) return RefreshSeason(batch.items);
    return util::Fail("unsupported language refresh batch kind: " + batch.kind);
  }

 private:
  util::Result<std::vector<MediaItem>> RefreshRows(const std::vector<MediaItem>& rows) {
    std::vector<MediaItem> refreshed;
    for (const auto& old : rows) {
      if (auto live = ctx_.Check(); !live) return util::Fail(live.error());
      MediaItem item = BuildLanguageRefreshBaseItem(old);
      auto status = tx_.WithSavepoint([&](store::Store& sp) { return RefreshRow(sp, old, item); });
      if (!status) {
        if (auto live = ctx_.Check(); !live) return util::Fail(live.error());
        LogItemSkipped(old, status.error());
        continue;
      }
      refreshed.push_back(std::move(item));
    }
    return refreshed;
  }

  util::Result<std::vector<MediaItem>> RefreshSeason(const std::vector<MediaItem>& episodes) {
    TVCanonicalRows canonical(op_.MetaProcessor, op_.UserID);
    const MediaItem& first = episodes.front();
    if (isVirtualSeasonNumber(first.SeasonNumber)) {
      // TMDB has no such season: only the series row is fetched again.
      if (auto live = ctx_.Check(); !live) return util::Fail(live.error());
      auto status = tx_.WithSavepoint([&](store::Store& sp) {
        return canonical.UpsertSeries(ctx_, sp, first.TopTmdbID, first.DeletedAt.has_value());
      });
      if (!status) {
        if (auto live = ctx_.Check(); !live) return util::Fail(live.error());
        LogItemSkipped(first, status.error());
        return std::vector<MediaItem>();
      }
      return episodes;
    }
    auto refreshed = RefreshRows(episodes);
    if (!refreshed || refreshed->empty()) return refreshed;
    const MediaItem& anchor = refreshed->front();
    auto status = tx_.WithSavepoint([&](store::Store& sp) { return canonical.RefreshForEpisode(ctx_, sp, anchor); });
    if (!status) {
      if (auto live = ctx_.Check(); !live) return util::Fail(live.error());
      LogAncestorsSkipped(anchor, status.error());
    }
    return refreshed;
  }

  // Fetches the row's texts again and writes them over it; the file facts,
  // the place and the TMDB ids stay.
  util::Status RefreshRow(store::Store& sp, const MediaItem& old, MediaItem& item) const {
    const mediameta::tmdb::FetchOptions options{mediameta::tmdb::WithoutCache()};
    bool episode = old.ItemType == domain::kMediaItemTypeEpisode;
    auto filled = episode ? op_.MetaProcessor.ProcessTVEpisodeByTmdbID(ctx_, item, old.TopTmdbID,
                                                                       static_cast<int>(old.SeasonNumber),
                                                                       static_cast<int>(old.EpisodeNumber), options)
                          : op_.MetaProcessor.ProcessMovieByTmdbID(ctx_, item, old.TmdbID, options);
    if (!filled) return filled;
    RestoreManualScrapeFileMetadata(item, old);
    item.ParentID = old.ParentID;
    item.TmdbID = old.TmdbID;
    if (episode) {
      item.ParentTmdbID = old.ParentTmdbID;
      item.TopTmdbID = old.TopTmdbID;
      item.SeasonNumber = old.SeasonNumber;
      item.EpisodeNumber = old.EpisodeNumber;
    }
    return item.DeletedAt ? sp.UpdateMediaIncludingDeleted(item) : sp.UpdateMedia(item);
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
  store::Store& tx_;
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
    std::vector<MediaItem> refreshed;
    auto status = op.Store->WithTx([&](store::Store& tx) -> util::Status {
      auto rows_done = LanguageRefreshBatchRun(op, ctx, tx).Run(batch);
      if (!rows_done) return util::Fail(rows_done.error());
      refreshed = std::move(*rows_done);
      return util::Ok();
    });
    if (!status) {
      done.Status = status;
      return done;
    }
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
