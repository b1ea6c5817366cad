// The checked submissions of the three kinds of match task.
#include "media/command/error_detail.h"
#include "media/command/rescrape_errors.h"
#include "media/domain/media_item_type.h"
#include "media/matchtask/errors.h"
#include "media/matchtask/queue.h"
#include "media/matchtask/tasks.h"

namespace media::matchtask {
namespace {
namespace submit_cc {

// Item types that are rescraped as themselves, in one task. A directory is left out because
// EnqueueRescrapeMedia has to expand it into its videos first.
bool IsRescrapeSingleItemType(std::string_view type) {
  return type == domain::kMediaItemTypeMovie || type == domain::kMediaItemTypeVideo ||
         type == domain::kMediaItemTypeSeason || type == domain::kMediaItemTypeSeries ||
         type == domain::kMediaItemTypeEpisode;
}

}  // namespace submit_cc
}  // namespace

util::Result<domain::MediaItem> MatchTaskQueue::LoadSourceItem(uint64_t media_id) const {
  return store_->GetMediaByID(userID_, media_id);
}

util::Result<domain::MediaMatchTaskSubmitResult> MatchTaskQueue::EnqueueRescrapeMedia(uint64_t media_id) {
  auto item = LoadSourceItem(media_id);
  if (!item) return util::Fail(item.error());
  std::vector<uint64_t> source_ids;
  if (submit_cc::IsRescrapeSingleItemType(item->ItemType)) {
    // A source list with just the item's own id is what RescrapeMediaTask::Run takes as a
    // single-item rescrape.
    source_ids = {item->ID};
  } else if (item->ItemType == domain::kMediaItemTypeDirectory) {
    // The videos are listed at submission, so one added to the folder while the task waits is not
    // part of it.
    auto videos = store_->ListDirectVideoChildren(userID_, item->ID);
    if (!videos) return util::Fail(videos.error());
    // An empty folder has to fail here: Run reads an empty source list as a single item and would
    // rescrape the folder's own id.
    if (videos->empty()) return util::Fail(kErrNoVideoMediaItemsForRescrape);
    for (const auto& video : *videos) source_ids.push_back(video.ID);
  } else {
    return util::Fail(command::ErrorWithDetail(command::kErrUnsupportedRescrapeItemType, item->ItemType));
  }
  // MediaID stays the asked item while the sources may be others: folder 7 with videos 8 and 9 is
  // fingerprinted by 7, and Run passes on {8, 9}.
  return EnqueueTask(std::make_shared<RescrapeMediaTask>(media_id, std::move(source_ids)));
}

util::Result<domain::MediaMatchTaskSubmitResult> MatchTaskQueue::EnqueueManualScrapeMovie(
    uint64_t media_id, const std::string& movie_tmdb_id) {
  // Checked before queuing, so the caller gets the error directly and a refused request takes no
  // place in the queue.
  auto request = command::CheckManualScrapeMovie(*store_, userID_, media_id, movie_tmdb_id);
  if (!request) return util::Fail(request.error());
  return EnqueueTask(std::make_shared<ManualScrapeMovieTask>(std::move(*request)));
}

util::Result<domain::MediaMatchTaskSubmitResult> MatchTaskQueue::EnqueueManualScrapeTVSeason(
    const std::string& series_tmdb_id, int season_number, const std::vector<command::ManualScrapeTVBinding>& bindings) {
  // The task is built from the request the check returns, not from the raw arguments; its bindings
  // later feed both the fingerprint and the source ids.
  auto request = command::CheckManualScrapeTVSeason(*store_, userID_, series_tmdb_id, season_number, bindings);
  if (!request) return util::Fail(request.error());
  return EnqueueTask(std::make_shared<ManualScrapeTVSeasonTask>(std::move(*request)));
}

}  // namespace media::matchtask
