#include <optional>

#include "media/command/error_detail.h"
#include "media/command/folder_items.h"
#include "media/command/item_reset.h"
#include "media/command/match_changed.h"
#include "media/command/operator.h"
#include "media/command/rescrape_errors.h"
#include "media/command/tv_ancestors.h"
#include "media/command/tv_canonical.h"
#include "media/store/errors.h"
#include "media/store/fetched_columns.h"
#include "media/store/write_locks.h"
#include "mediameta/tmdb/fetch_option.h"

namespace media::command {

using domain::MediaItem;

namespace {
namespace rescrape_cc {

bool IsType(const MediaItem& item, std::string_view type) { return item.ItemType == type; }

// A row's new match with all that its write needs from TMDB: an episode's
// series and season rows.
struct RescrapedItem {
  MediaItem item;
  std::optional<EpisodeAncestors> ancestors;
};

// The folder and TV rows around a row whose match changed from old to new.
util::Status ReconcileAfterRescrape(const MediaOperator& op, store::Store& tx, const MediaItem& old_item,
                                    RescrapedItem& rescraped) {
  if (IsType(old_item, domain::kMediaItemTypeVideo)) {
    if (auto status = reconcileDirectoryForDeletedItem(tx, old_item); !status) return status;
  }
  MediaItem& new_item = rescraped.item;
  if (IsType(new_item, domain::kMediaItemTypeVideo)) return attachVideoToDirectory(tx, new_item);
  if (rescraped.ancestors)
    return TVCanonicalRows(op.MetaProcessor, op.UserID).WriteForEpisode(tx, *rescraped.ancestors);
  return util::Ok();
}

// The row as a fresh match (the response cache bypassed) makes it, and the
// rows around it, fetched before any lock is taken so that no command waits
// on TMDB.
util::Result<RescrapedItem> BuildRescrapedItem(const MediaOperator& op, const util::Context& ctx,
                                               const MediaItem& old_item) {
  RescrapedItem rescraped{BuildRescrapeBaseItem(old_item), std::nullopt};
  MediaItem& item = rescraped.item;
  if (auto status = op.MetaProcessor.ProcessWithContext(ctx, item, {mediameta::tmdb::WithoutCache()}); !status) {
    return util::Fail(status.error());
  }
  if (auto status = ctx.Check(); !status) return util::Fail(status.error());
  if (!IsType(item, domain::kMediaItemTypeMovie) && !IsType(item, domain::kMediaItemTypeEpisode)) {
    ResetMediaItemToVideo(item);
  }
  if (IsType(item, domain::kMediaItemTypeEpisode)) {
    auto ancestors = TVCanonicalRows(op.MetaProcessor, op.UserID).FetchForEpisode(ctx, item);
    if (!ancestors) return util::Fail(ancestors.error());
    rescraped.ancestors = std::move(*ancestors);
  }
  return rescraped;
}

// The locks a rescrape's write takes: the keys of the row's old and new
// show, the folders of a plain video it was or becomes, and the row.
void GatherLocks(store::WriteLocks& locks, const MediaItem& old_item, const RescrapedItem& rescraped) {
  locks.TVKeysOf(old_item).TVKeysOf(rescraped.item).Row(old_item.ID);
  lockFoldersOfVideo(locks, old_item);
  lockFoldersOfVideo(locks, rescraped.item);
}

// Writes the fetched match and probe over the row as it is now (`locked`,
// read under its lock), so that a command that changed the row meanwhile
// is reconciled from what it left; kErrRecordNotFound when the row is gone,
// trashed or held, kErrMediaMatchChangedMeanwhile when another match was
// written over it meanwhile (that one stands).
util::Status WriteRescrapedItem(const MediaOperator& op, const util::Context& ctx, store::Store& tx,
                                const std::map<uint64_t, MediaItem>& locked, const MediaItem& old_item,
                                RescrapedItem& rescraped) {
  MediaItem& item = rescraped.item;
  auto current = LockedRowAsRead(locked, old_item);
  if (!current) return util::Fail(current.error());
  if (auto live = ctx.Check(); !live) return live;
  if (auto written = tx.UpdateMediaColumns(item, store::RescrapeColumns()); !written) return written;
  if (auto live = ctx.Check(); !live) return live;
  if (auto reconciled = ReconcileAfterRescrape(op, tx, *current, rescraped); !reconciled) return reconciled;
  if (auto live = ctx.Check(); !live) return live;
  return cleanupOldEpisodeAncestorsAfterRescrape(tx, op.UserID, *current, item);
}

util::Result<MediaItem> RescrapeFileBackedMedia(const MediaOperator& op, const util::Context& ctx,
                                                const MediaItem& old_item) {
  auto rescraped = BuildRescrapedItem(op, ctx, old_item);
  if (!rescraped) return util::Fail(rescraped.error());
  auto status = op.Store->WithTx([&](store::Store& tx) -> util::Status {
    store::WriteLocks locks;
    GatherLocks(locks, old_item, *rescraped);
    auto locked = locks.Take(tx, op.UserID);
    if (!locked) return util::Fail(locked.error());
    return WriteRescrapedItem(op, ctx, tx, *locked, old_item, *rescraped);
  });
  if (!status) return util::Fail(status.error());
  return rescraped->item;
}

// Every episode is matched first, up to the first that fails; then those
// matched are written in one short transaction under the locks of the season
// or series row, so that a command on that row goes wholly before or after
// them, and the failure is answered. A row gone meanwhile writes nothing.
util::Result<MediaItem> RescrapeTVDescendantEpisodes(const MediaOperator& op, const util::Context& ctx,
                                                     const MediaItem& row) {
  auto descendants = op.Store->ListTVDescendants(op.UserID, row, false);
  if (!descendants) return util::Fail(descendants.error());
  std::vector<std::pair<MediaItem, RescrapedItem>> built;
  util::Status matched = util::Ok();
  for (const auto& item : *descendants) {
    if (matched = ctx.Check(); !matched) break;
    if (!IsType(item, domain::kMediaItemTypeEpisode)) continue;
    auto rescraped = BuildRescrapedItem(op, ctx, item);
    if (!rescraped) {
      matched = util::Fail(rescraped.error());
      break;
    }
    built.emplace_back(item, std::move(*rescraped));
  }
  if (built.empty()) return matched ? util::Result<MediaItem>(row) : util::Fail(matched.error());
  auto status = op.Store->WithTx([&](store::Store& tx) -> util::Status {
    store::WriteLocks locks;
    locks.TVKeysOf(row).Row(row.ID);
    for (const auto& [old_item, rescraped] : built) GatherLocks(locks, old_item, rescraped);
    auto locked = locks.Take(tx, op.UserID);
    if (!locked) return util::Fail(locked.error());
    if (auto held = LockedLiveRow(*locked, row.ID); !held) return util::Fail(held.error());
    for (auto& [old_item, rescraped] : built) {
      util::Status written = WriteRescrapedItem(op, ctx, tx, *locked, old_item, rescraped);
      // An episode trashed, removed or matched otherwise meanwhile stays as
      // it is.
      if (!written && !written.error().Is(store::kErrRecordNotFound) &&
          !written.error().Is(kErrMediaMatchChangedMeanwhile)) {
        return written;
      }
    }
    return util::Ok();
  });
  if (!status) return util::Fail(status.error());
  if (!matched) return util::Fail(matched.error());
  return row;
}

}  // namespace rescrape_cc
}  // namespace

util::Result<MediaItem> MediaOperator::RescrapeMedia(uint64_t media_id) const {
  return RescrapeMediaWithContext(util::Context::Background(), media_id);
}

util::Result<MediaItem> MediaOperator::RescrapeMediaWithContext(const util::Context& ctx, uint64_t media_id) const {
  if (auto status = ctx.Check(); !status) return util::Fail(status.error());
  auto row = Store->GetMediaByID(UserID, media_id);
  if (!row) return util::Fail(row.error());
  if (domain::IsFileBackedItemType(row->ItemType)) return rescrape_cc::RescrapeFileBackedMedia(*this, ctx, *row);
  if (rescrape_cc::IsType(*row, domain::kMediaItemTypeSeason) ||
      rescrape_cc::IsType(*row, domain::kMediaItemTypeSeries)) {
    return rescrape_cc::RescrapeTVDescendantEpisodes(*this, ctx, *row);
  }
  return util::Fail(ErrorWithDetail(kErrUnsupportedRescrapeItemType, row->ItemType));
}

util::Status MediaOperator::RescrapeMediaItemsWithContext(const util::Context& ctx,
                                                          const std::vector<uint64_t>& media_ids) const {
  for (uint64_t id : media_ids) {
    if (auto status = ctx.Check(); !status) return status;
    if (auto rescraped = RescrapeMediaWithContext(ctx, id); !rescraped) return util::Fail(rescraped.error());
  }
  return util::Ok();
}

}  // namespace media::command
