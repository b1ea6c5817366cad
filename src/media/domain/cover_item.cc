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

void WriteJson(util::JsonWriter& w, const MediaCoverItem& c) { util::WriteJsonRecord(w, c); }

void to_json(util::Json& j, const MediaCoverItem& c) { j = util::WrittenJson(c); }

}  // namespace media::domain
