/*
 * Gives genre and year tiles the same three JSON keys, so both read alike; only value differs,
 * being text for a genre and a number for a year.
 */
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

}  // namespace media::domain
