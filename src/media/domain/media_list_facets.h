#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/domain/media_list_query.h"
#include "util/json.h"
#include "util/json_record.h"

namespace media::domain {

// One value of a facet with the number of items that choosing it gives.
template <typename V>
struct MediaFacet {
  V Value{};
  int64_t Count = 0;
};

using MediaCategoryFacet = MediaFacet<MediaCategory>;
using MediaGenreFacet = MediaFacet<std::string>;
using MediaLanguageFacet = MediaFacet<std::string>;
using MediaRegionFacet = MediaFacet<std::string>;
using MediaYearFacet = MediaFacet<int64_t>;
using MediaResolutionFacet = MediaFacet<std::string>;
using MediaMatchStatusFacet = MediaFacet<MediaMatchStatus>;
using MediaWatchStatusFacet = MediaFacet<MediaWatchStatus>;

// The values of every filter dimension of the user's catalogue, each counted
// with the other filters of the query in force.
struct MediaListFacets {
  std::vector<MediaCategoryFacet> Categories;
  std::vector<MediaGenreFacet> Genres;
  std::vector<MediaLanguageFacet> Languages;
  std::vector<MediaRegionFacet> Regions;
  std::vector<MediaYearFacet> Years;
  std::vector<MediaResolutionFacet> Resolutions;
  std::vector<MediaMatchStatusFacet> MatchStatus;
  std::vector<MediaWatchStatusFacet> WatchStatus;
};

// Every list in display order (stable): known values by their fixed rank,
// the rest after them (genres in Chinese numeric collation, languages,
// regions and resolutions in byte order); years newest first.
MediaListFacets SortMediaListFacets(MediaListFacets facets);
// The display rank of a resolution label; 100 for a label outside the table.
int MediaResolutionRank(std::string_view label);
// The match-status list is shown only under the favourite filter.
MediaListFacets ApplyMediaListFacetVisibility(MediaListFacets facets, const NormalizedMediaListQuery& query);

template <typename V>
util::Record<MediaFacet<V>> DescribeRecord(util::TypeTag<MediaFacet<V>>) {
  using T = MediaFacet<V>;
  return util::Record<T>().Field("value", &T::Value).Field("count", &T::Count);
}
util::Record<MediaListFacets> DescribeRecord(util::TypeTag<MediaListFacets>);

}  // namespace media::domain
