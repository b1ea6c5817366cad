#include "media/command/error_detail.h"
#include "media/command/folder_items.h"
#include "media/command/item_reset.h"
#include "media/command/operator.h"
#include "media/command/rescrape_errors.h"
#include "media/command/tv_ancestors.h"
#include "media/command/tv_canonical.h"
#include "mediameta/tmdb/fetch_option.h"

namespace media::command {
namespace {

using domain::MediaItem;

bool IsType(const MediaItem& item, std::string_view type) { return item.ItemType == type; }

// The folder and TV rows around a row whose match changed from old to new.
util::Status ReconcileAfterRescrape(const MediaOperator& op, const util::Context& ctx, store::Store& tx,
                                    const MediaItem& old_item, MediaItem& new_item) {
  if (IsType(old_item, domain::kMediaItemTypeVideo)) {
    if (auto status = reconcileDirectoryForDeletedItem(tx, old_item); !status) return status;
  }
  if (IsType(new_item, domain::kMediaItemTypeVideo)) return attachVideoToDirectory(tx, new_item);
  if (IsType(new_item, domain::kMediaItemTypeEpisode)) {
    return TVCanonicalRows(op.MetaProcessor, op.UserID).EnsureForEpisode(ctx, tx, new_item);
  }
  return util::Ok();
}

util::Result<MediaItem> RescrapeFileBackedMedia(const MediaOperator& op, const util::Context& ctx,
                                                const MediaItem& old_item) {
  MediaItem item = BuildRescrapeBaseItem(old_item);
  if (auto status = op.MetaProcessor.ProcessWithContext(ctx, item, {mediameta::tmdb::WithoutCache()}); !status) {
    return util::Fail(status.error());
  }
  if (auto status = ctx.Check(); !status) return util::Fail(status.error());
  if (!IsType(item, domain::kMediaItemTypeMovie) && !IsType(item, domain::kMediaItemTypeEpisode)) {
    ResetMediaItemToVideo(item);
  }
  auto status = op.Store->WithTx([&](store::Store& tx) -> util::Status {
    if (auto live = ctx.Check(); !live) return live;
    if (auto written = tx.UpdateMedia(item); !written) return written;
    if (auto live = ctx.Check(); !live) return live;
    if (auto reconciled = ReconcileAfterRescrape(op, ctx, tx, old_item, item); !reconciled) return reconciled;
    if (auto live = ctx.Check(); !live) return live;
    return cleanupOldEpisodeAncestorsAfterRescrape(tx, op.UserID, old_item, item);
  });
  if (!status) return util::Fail(status.error());
  return item;
}

util::Result<MediaItem> RescrapeTVDescendantEpisodes(const MediaOperator& op, const util::Context& ctx,
                                                     const MediaItem& row) {
  auto descendants = op.Store->ListTVDescendants(op.UserID, row, false);
  if (!descendants) return util::Fail(descendants.error());
  for (const auto& item : *descendants) {
    if (auto status = ctx.Check(); !status) return util::Fail(status.error());
    if (!IsType(item, domain::kMediaItemTypeEpisode)) continue;
    if (auto rescraped = RescrapeFileBackedMedia(op, ctx, item); !rescraped) return util::Fail(rescraped.error());
  }
  return row;
}

}  // namespace

util::Result<MediaItem> MediaOperator::RescrapeMedia(uint64_t media_id) const {
  return RescrapeMediaWithContext(util::Context::Background(), media_id);
}

util::Result<MediaItem> MediaOperator::RescrapeMediaWithContext(const util::Context& ctx, uint64_t media_id) const {
  if (auto status = ctx.Check(); !status) return util::Fail(status.error());
  auto row = Store->GetMediaByID(UserID, media_id);
  if (!row) return util::Fail(row.error());
  if (domain::IsFileBackedItemType(row->ItemType)) return RescrapeFileBackedMedia(*this, ctx, *row);
  if (IsType(*row, domain::kMediaItemTypeSeason) || IsType(*row, domain::kMediaItemTypeSeries)) {
    return RescrapeTVDescendantEpisodes(*this, ctx, *row);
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
