/*
 * Maps a cover item to JSON with plain fields only, so an item without a poster or year still has
 * those keys.
 */
#include "media/domain/cover_item.h"

namespace media::domain {

util::Record<MediaCoverItem> DescribeRecord(util::TypeTag<MediaCoverItem>) {
  using T = MediaCoverItem;
  return util::Record<T>()
      .Field("id", &T::ID)
      .Field("itemType", &T::ItemType)
      .Field("title", &T::Title)
      .Field("poster", &T::Poster)
      .Field("backdrop", &T::Backdrop)
      .Field("path", &T::Path)
      .Field("productionYear", &T::ProductionYear);
}

}  // namespace media::domain
