/*
 * Binds stored rows to a film, or to episodes of one season, chosen by hand. A request is first
 * checked against the store, then the TMDB data is fetched into reset copies of the rows, and only
 * after that does one transaction lock the rows, take them as they are now and write the match.
 * Rows that already have the wanted match are returned without a fetch or a write. A failed fetch
 * or write fails the whole call, so a season's episodes are matched together or not at all.
 */
#include "media/command/folder_items.h"
#include "media/command/item_reset.h"
#include "media/command/manual_scrape_target.h"
#include "media/command/match_changed.h"
#include "media/command/operator.h"
#include "media/command/tv_ancestors.h"
#include "media/command/tv_canonical.h"
#include "media/store/fetched_columns.h"
#include "media/store/write_locks.h"
#include "mediameta/tmdb/fetch_option.h"

namespace media::command {

using domain::MediaItem;

namespace {
namespace manual_scrape_cc {

// The row before and after a manual match.
struct manualScrapeTVChangedItem {
  // The row as the request read it; it names the locks to take and the row to look up among the
  // locked ones.
  MediaItem OldItem;
  size_t ResultIndex;  // where the new row sits in the result
};

// A copy of the row reset to a plain video, ready for the fetch of the
// match chosen by hand.
MediaItem BuildManualScrapeBaseItem(const MediaItem& row) {
  // The full copy comes first, so that the ID, path and file facts, which the reset leaves alone,
  // carry over.
  MediaItem item = row;
  ResetMediaItemToVideo(item);
  // Set after the reset, which turns this flag off.
  item.ManualMatch = true;
  return item;
}

bool IsSameManualScrapeEpisodeTarget(const MediaItem& row, const std::string& series_id, int season_number,
                                     int episode_number) {
  // A row that is episode 3 and is asked to become episode 4 of the same season differs and is
  // fetched again; one that is already episode 4 is returned as it stands, its ManualMatch flag
  // included.
  return row.ItemType == domain::kMediaItemTypeEpisode && row.TopTmdbID == series_id &&
         row.SeasonNumber == season_number && row.EpisodeNumber == episode_number;
}

// A former plain video leaves its folder item; old TV rows nobody needs go.
util::Status ReconcileAfterManualScrape(store::Store& tx, const std::string& user_id, const MediaItem& old_item,
                                        const MediaItem& new_item) {
  // The type before the match decides here; a row of another type goes straight to the cleanup of
  // its old ancestors.
  if (old_item.ItemType == domain::kMediaItemTypeVideo) {
    if (auto status = reconcileDirectoryForDeletedItem(tx, old_item); !status) return status;
  }
  return cleanupOldEpisodeAncestorsAfterRescrape(tx, user_id, old_item, new_item);
}

// Writes the fetched match over the row as it is now (`current`, read under
// its lock), then reconciles; the file's facts and place stay as they are,
// and `new_item` becomes the row as written. The context is checked around
// the write.
util::Status WriteManualScrape(const util::Context& ctx, store::Store& tx, const std::string& user_id,
                               const MediaItem& current, MediaItem& new_item) {
  if (auto live = ctx.Check(); !live) return live;
  if (auto written = tx.UpdateMediaColumns(new_item, store::MatchColumns()); !written) return written;
  if (auto live = ctx.Check(); !live) return live;
  // Runs after the update and in the same transaction, so it sees the row under its new match, and
  // a failure here takes the update back with it.
  return ReconcileAfterManualScrape(tx, user_id, current, new_item);
}

}  // namespace manual_scrape_cc
}  // namespace

util::Result<MediaItem> MediaOperator::ManualScrapeMovie(uint64_t media_id, const std::string& movie_id) const {
  return ManualScrapeMovieWithContext(util::Context::Background(), media_id, movie_id);
}

util::Result<MediaItem> MediaOperator::ManualScrapeMovieWithContext(const util::Context& ctx, uint64_t media_id,
                                                                    const std::string& movie_id) const {
  auto request = CheckManualScrapeMovie(*Store, UserID, media_id, movie_id);
  if (!request) return util::Fail(request.error());
  return ManualScrapeMovieWithContext(ctx, *request);
}

util::Result<MediaItem> MediaOperator::ManualScrapeMovieWithContext(const util::Context& ctx,
                                                                    const ManualScrapeMovieRequest& request) const {
  const MediaItem& old_item = request.Read;
  // Already this film: the row comes back as it was read, with no request and no transaction.
  if (old_item.ItemType == domain::kMediaItemTypeMovie && old_item.TmdbID == request.TmdbID) return old_item;

  MediaItem item = manual_scrape_cc::BuildManualScrapeBaseItem(old_item);
  if (auto filled = MetaProcessor.ProcessMovieByTmdbID(ctx, item, request.TmdbID, {mediameta::tmdb::WithoutCache()});
      !filled) {
    return util::Fail(filled.error());
  }
  // The fetch may have taken a while; a call cancelled meanwhile ends here, before it takes a
  // lock.
  if (auto live = ctx.Check(); !live) return util::Fail(live.error());
  auto status = Store->WithTx([&](store::Store& tx) -> util::Status {
    store::WriteLocks locks;
    // The locks follow the row as it was read before the fetch: its TV keys, the row itself and
    // its folders.
    locks.TVKeysOf(old_item).Row(old_item.ID);
    lockFoldersOfVideo(locks, old_item);
    auto locked = locks.Take(tx, UserID);
    if (!locked) return util::Fail(locked.error());
    // The row may have changed during the fetch, so it is taken again under the lock and its type
    // is checked once more. The reconcile then works from this state and not from the one in the
    // request.
    auto current = ManualScrapeSourceOf(LockedRowAsRead(*locked, old_item));
    if (!current) return util::Fail(current.error());
    return manual_scrape_cc::WriteManualScrape(ctx, tx, UserID, *current, item);
  });
  if (!status) return util::Fail(status.error());
  return item;
}

util::Result<std::vector<MediaItem>> MediaOperator::ManualScrapeTVSeason(
    const std::string& series_id, int season_number, const std::vector<ManualScrapeTVBinding>& bindings) const {
  return ManualScrapeTVSeasonWithContext(util::Context::Background(), series_id, season_number, bindings);
}

util::Result<std::vector<MediaItem>> MediaOperator::ManualScrapeTVSeasonWithContext(
    const util::Context& ctx, const std::string& series_id, int season_number,
    const std::vector<ManualScrapeTVBinding>& bindings) const {
  auto request = CheckManualScrapeTVSeason(*Store, UserID, series_id, season_number, bindings);
  if (!request) return util::Fail(request.error());
  return ManualScrapeTVSeasonWithContext(ctx, *request);
}

util::Result<std::vector<MediaItem>> MediaOperator::ManualScrapeTVSeasonWithContext(
    const util::Context& ctx, const ManualScrapeTVSeasonRequest& request) const {
  const std::string& tmdb_id = request.SeriesTmdbID;
  const int season_number = request.SeasonNumber;
  std::vector<MediaItem> result;
  std::vector<manual_scrape_cc::manualScrapeTVChangedItem> changed;
  for (size_t i = 0; i < request.Bindings.size(); ++i) {
    if (auto live = ctx.Check(); !live) return util::Fail(live.error());
    // Reads and Bindings run in parallel, one row per binding in the same order, so the index
    // pairs them.
    const MediaItem& row = request.Reads[i];
    const int episode_number = request.Bindings[i].EpisodeNumber;
    if (manual_scrape_cc::IsSameManualScrapeEpisodeTarget(row, tmdb_id, season_number, episode_number)) {
      result.push_back(row);
      continue;
    }
    MediaItem item = manual_scrape_cc::BuildManualScrapeBaseItem(row);
    if (auto filled = MetaProcessor.ProcessTVEpisodeByTmdbID(ctx, item, tmdb_id, season_number, episode_number,
                                                             {mediameta::tmdb::WithoutCache()});
        !filled) {
      return util::Fail(filled.error());
    }
    if (auto live = ctx.Check(); !live) return util::Fail(live.error());
    // The index is noted before the push and so points at the item pushed next. With three
    // bindings of which the second already matches, the changed list holds 0 and 2, while the
    // result keeps all three in binding order.
    changed.push_back({row, result.size()});
    result.push_back(std::move(item));
  }
  // With no row changed, the series and season are neither fetched nor rewritten.
  if (changed.empty()) return result;

  // The series and season as TMDB gives them, fetched before any lock.
  TVCanonicalRows canonical(MetaProcessor, UserID);
  auto series = canonical.FetchSeries(ctx, tmdb_id);
  if (!series) return util::Fail(series.error());
  // The request carries no season id, so an empty one is passed; the id that comes back with the
  // season names its lock below.
  auto season = canonical.FetchSeason(ctx, tmdb_id, "", season_number);
  if (!season) return util::Fail(season.error());
  if (auto live = ctx.Check(); !live) return util::Fail(live.error());
  auto status = Store->WithTx([&](store::Store& tx) -> util::Status {
    store::WriteLocks locks;
    // The new series and season are locked along with the old ones of each row, since the new pair
    // is written at the end and the old ones may be cleaned up. The keys are gathered first and
    // taken in a single call, before the first write.
    locks.Series(tmdb_id).Season(season->TmdbID);
    for (const auto& change : changed) {
      locks.TVKeysOf(change.OldItem).Row(change.OldItem.ID);
      lockFoldersOfVideo(locks, change.OldItem);
    }
    auto locked = locks.Take(tx, UserID);
    if (!locked) return util::Fail(locked.error());
    for (const auto& change : changed) {
      auto current = ManualScrapeSourceOf(LockedRowAsRead(*locked, change.OldItem));
      if (!current) return util::Fail(current.error());
      // Writes through the slot in the result, so the caller gets the row as written at its
      // binding's position.
      auto written = manual_scrape_cc::WriteManualScrape(ctx, tx, UserID, *current, result[change.ResultIndex]);
      if (!written) return written;
    }
    // After the episodes: the series and season follow them as written.
    if (auto live = ctx.Check(); !live) return live;
    if (auto written = canonical.Write(tx, *series); !written) return written;
    return canonical.Write(tx, *season);
  });
  if (!status) return util::Fail(status.error());
  return result;
}

}  // namespace media::command
