/*
 * Refreshes a stored row from its media file, reading the file first and writing afterwards, and
 * hands modification times of many rows to the store under the operator's user.
 */
#include "media/command/operator.h"

namespace media::command {

util::Result<domain::MediaItem> MediaOperator::RefreshMediaFileFactsWithContext(const util::Context& ctx,
                                                                                const domain::MediaItem& row) const {
  // The caller's row stays untouched, since its duration is still needed after the read.
  domain::MediaItem item = row;
  if (auto read = MetaProcessor.ProcessFileFactsWithContext(ctx, item); !read) return util::Fail(read.error());
  // As when the row was built: without a probed duration, the match's stays.
  if (item.DurationSeconds < 1) item.DurationSeconds = row.DurationSeconds;
  // A context that ended during the read stops here, with nothing stored and no event sent.
  if (auto live = ctx.Check(); !live) return util::Fail(live.error());
  if (auto written = Store->UpdateMediaFileFacts(item); !written) return util::Fail(written.error());
  EventPublisher.PublishMediaItemChange(std::string(event::kMediaItemChangeRefresh), {item});
  return item;
}

util::Status MediaOperator::RecordMediaFileModTimes(
    const std::vector<std::pair<uint64_t, util::SysTime>>& times) const {
  return Store->RecordMediaFileModTimes(UserID, times);
}

}  // namespace media::command
