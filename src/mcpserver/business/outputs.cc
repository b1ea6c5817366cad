/*
 * Flattens catalogue items, held by pointer, into plain output values.
 */
#include "mcpserver/business/outputs.h"

namespace mcpserver::business {

MediaItemOutput mapMediaItemOutput(const media::domain::MediaItemWithState& item) {
  // The cast to the base type copies just the item part; the empty braces leave the previews for
  // the loop below.
  MediaItemOutput out{static_cast<const media::domain::MediaItem&>(item), item.State, {}, item.SeasonItems};
  for (const auto& preview : item.PreviewItems) {
    if (!preview) continue;
    // A preview's own previews are dropped here, which ends the nesting.
    out.PreviewItems.push_back(
        {static_cast<const media::domain::MediaItem&>(*preview), preview->State, preview->SeasonItems});
  }
  return out;
}

std::vector<MediaItemOutput> mapMediaItemOutputs(const media::query::ItemsWithState& items) {
  std::vector<MediaItemOutput> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    if (item) out.push_back(mapMediaItemOutput(*item));
  }
  return out;
}

}  // namespace mcpserver::business
