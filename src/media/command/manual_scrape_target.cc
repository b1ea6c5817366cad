#include "media/command/manual_scrape_target.h"

#include <fmt/format.h>

#include <set>

#include "media/command/error_detail.h"
#include "util/text.h"

namespace media::command {

util::Result<std::string> ValidateManualScrapeTMDBID(std::string_view kind, const std::string& id) {
  std::string trimmed(util::TrimSpace(id));
  if (!util::ParseUint64(trimmed)) {
    return util::Fail(ErrorWithDetail(kErrInvalidManualScrapeTarget, fmt::format("invalid {} tmdb id: {}", kind, id)));
  }
  return trimmed;
}

util::Status ValidateManualScrapeTVBindings(int season_number, const std::vector<ManualScrapeTVBinding>& bindings) {
  if (season_number <= 0) return util::Fail(fmt::format("invalid season number: {}", season_number));
  if (bindings.empty()) return util::Fail(kErrManualScrapeBindingsEmpty);
  std::set<uint64_t> media_ids;
  std::set<int> episodes;
  for (const auto& binding : bindings) {
    if (binding.MediaID == 0) return util::Fail(fmt::format("invalid media id: {}", binding.MediaID));
    if (binding.EpisodeNumber < 1) return util::Fail(fmt::format("invalid episode number: {}", binding.EpisodeNumber));
    if (!media_ids.insert(binding.MediaID).second) {
      return util::Fail(ErrorWithDetail(kErrDuplicateManualScrapeMedia, std::to_string(binding.MediaID)));
    }
    if (!episodes.insert(binding.EpisodeNumber).second) {
      return util::Fail(ErrorWithDetail(kErrDuplicateManualScrapeEpisode, std::to_string(binding.EpisodeNumber)));
    }
  }
  return util::Ok();
}

util::Status ValidateManualScrapeSourceItem(const domain::MediaItem& item) {
  if (domain::IsFileBackedItemType(item.ItemType)) return util::Ok();
  return util::Fail(ErrorWithDetail(kErrUnsupportedManualScrapeItemType, item.ItemType));
}

}  // namespace media::command
