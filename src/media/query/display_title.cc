/*
 * Picks the title an item is shown under and orders items by it, with the id as the last key.
 */
#include "media/query/display_title.h"

#include <algorithm>

#include "media/domain/natural_order.h"
#include "util/text.h"

namespace media::query {

// The reference points into item and must not outlive it.
const std::string& MediaItemDisplayTitle(const domain::MediaItem& item) {
  return util::TrimSpace(item.Title).empty() ? item.OriginalTitle : item.Title;
}

bool NaturalTitleLess(const domain::MediaItem& a, const domain::MediaItem& b) {
  const std::string& ta = MediaItemDisplayTitle(a);
  const std::string& tb = MediaItemDisplayTitle(b);
  // Different titles that NaturalLess ranks neither way count as equal, and the stable sort keeps
  // their order.
  if (ta != tb) return domain::NaturalLess(ta, tb);
  return a.ID < b.ID;
}

void SortMediaItemsByNaturalTitle(ItemsWithState& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const ItemWithState& a, const ItemWithState& b) { return NaturalTitleLess(*a, *b); });
}

}  // namespace media::query
