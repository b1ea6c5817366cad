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
    source_ids = {item->ID};
  } else if (item->ItemType == domain::kMediaItemTypeDirectory) {
    auto videos = store_->ListDirectVideoChildren(userID_, item->ID);
    if (!videos) return util::Fail(videos.error());
    if (videos->empty()) return util::Fail(kErrNoVideoMediaItemsForRescrape);
    for (const auto& video : *videos) source_ids.push_back(video.ID);
  } else {
    return util::Fail(command::ErrorWithDetail(command::kErrUnsupportedRescrapeItemType, item->ItemType));
  }
  return EnqueueTask(std::make_shared<RescrapeMediaTask>(media_id, std::move(source_ids)));
}

util::Result<domain::MediaMatchTaskSubmitResult> MatchTaskQueue::EnqueueManualScrapeMovie(
    uint64_t media_id, const std::string& movie_tmdb_id) {
  auto item = LoadSourceItem(media_id);
  if (!item) return util::Fail(item.error());
  if (auto supported = command::ValidateManualScrapeSourceItem(*item); !supported) {
    return util::Fail(supported.error());
  }
  auto tmdb_id = command::ValidateManualScrapeTMDBID("movie", movie_tmdb_id);
  if (!tmdb_id) return util::Fail(tmdb_id.error());
  return EnqueueTask(std::make_shared<ManualScrapeMovieTask>(media_id, std::move(*tmdb_id)));
}

util::Result<domain::MediaMatchTaskSubmitResult> MatchTaskQueue::EnqueueManualScrapeTVSeason(
    const std::string& series_tmdb_id, int season_number, const std::vector<command::ManualScrapeTVBinding>& bindings) {
  auto tmdb_id = command::ValidateManualScrapeTMDBID("series", series_tmdb_id);
  if (!tmdb_id) return util::Fail(tmdb_id.error());
  if (auto valid = command::ValidateManualScrapeTVBindings(season_number, bindings); !valid) {
    return util::Fail(valid.error());
  }
  for (const auto& binding : bindings) {
    auto item = LoadSourceItem(binding.MediaID);
    if (!item) return util::Fail(item.error());
    if (auto supported = command::ValidateManualScrapeSourceItem(*item); !supported) {
      return util::Fail(supported.error());
    }
  }
  return EnqueueTask(std::make_shared<ManualScrapeTVSeasonTask>(std::move(*tmdb_id), season_number, bindings));
}

}  // namespace media::matchtask
