#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "media/domain/media_list_facets.h"
#include "media/domain/media_list_query.h"
#include "media/domain/media_user_state.h"

namespace media::query {

// The top-level items of one library with the user's states, filtered,
// sorted and counted in memory. The query is a normalised one.
class LibrarySet {
 public:
  using States = std::map<uint64_t, domain::MediaUserState>;

  LibrarySet(std::vector<domain::MediaItem> items, States states)
      : items_(std::move(items)), states_(std::move(states)) {}

  // The items passing every filter of the query, sorted by its sort.
  std::vector<const domain::MediaItem*> Select(const domain::NormalizedMediaListQuery& query) const;
  // Each facet counted over the items the other filters leave, in display
  // order; the genres are the 50 most frequent.
  domain::MediaListFacets Facets(const domain::NormalizedMediaListQuery& query) const;

  const States& states() const { return states_; }

 private:
  std::vector<const domain::MediaItem*> Filter(const domain::MediaListQuery& query) const;
  bool Passes(const domain::MediaItem& item, const domain::MediaListQuery& query) const;
  std::string WatchStatus(const domain::MediaItem& item) const;

  std::vector<domain::MediaItem> items_;
  States states_;
};

// "matched" when the item or its series has a TMDB id.
std::string ResolveLibraryMediaMatchStatus(const domain::MediaItem& item);

// The page [offset, offset + limit) of `items`.
std::vector<domain::MediaItem> PaginateLibraryMediaItems(const std::vector<const domain::MediaItem*>& items,
                                                         const domain::PaginationMeta& asked);

}  // namespace media::query
