#include "media/domain/overview_items.h"

namespace media::domain {

util::Record<MediaGenreOverviewItem> DescribeRecord(util::TypeTag<MediaGenreOverviewItem>) {
  using T = MediaGenreOverviewItem;
  return util::Record<T>().Field("value", &T::Value).Field("count", &T::Count).Field("coverItem", &T::CoverItem);
}

util::Record<MediaYearOverviewItem> DescribeRecord(util::TypeTag<MediaYearOverviewItem>) {
  using T = MediaYearOverviewItem;
  return util::Record<T>().Field("value", &T::Value).Field("count", &T::Count).Field("coverItem", &T::CoverItem);
}

void WriteJson(util::JsonWriter& w, const MediaGenreOverviewItem& o) { util::WriteJsonRecord(w, o); }
void WriteJson(util::JsonWriter& w, const MediaYearOverviewItem& o) { util::WriteJsonRecord(w, o); }

void to_json(util::Json& j, const MediaGenreOverviewItem& o) { j = util::WrittenJson(o); }
void to_json(util::Json& j, const MediaYearOverviewItem& o) { j = util::WrittenJson(o); }

}  // namespace media::domain
