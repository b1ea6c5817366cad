#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/domain/cast_info.h"
#include "media/domain/folder_view.h"
#include "media/domain/media_item_with_state.h"
#include "media/domain/person_detail.h"
#include "media/store/search.h"
#include "util/json.h"
#include "util/json_record.h"

namespace media::query {

// Records the querier answers with. Decoration fills the shared items in
// place, so every list holding the same item sees it.
using ItemWithState = std::shared_ptr<domain::MediaItemWithState>;
using ItemsWithState = std::vector<ItemWithState>;

// One page of a list and the number of all items the query matches.
struct MediaListResultWithState {
  ItemsWithState Items;
  int64_t Total = 0;
};

// One page of the seasons of a series or the episodes of a season.
struct RelatedMediaResultWithState {
  ItemsWithState Items;
  int64_t Total = 0;
};

// The grouped search answer; Items is the union of the four item lists,
// each item once.
struct MediaSearchResultWithState {
  ItemsWithState Items;
  ItemsWithState Movies;
  ItemsWithState TV;
  ItemsWithState Others;
  std::vector<store::MediaSearchCast> Casts;
  ItemsWithState Files;
};

// A folder browsed as a file tree: its sub-folders and one page of the
// playable items lying directly in it.
struct MediaFolderViewWithState {
  std::string Path;
  std::vector<domain::MediaFolderDirView> Dirs;
  ItemsWithState Items;
};

// A person's page: the stored cast entry, the details (TMDB's where it
// answered) and the user's films and seasons with the person.
struct CastDetailWithState {
  bool Found = false;
  domain::MediaCastInfo Cast;
  domain::MediaPersonDetail Person;
  ItemsWithState Works;
};

util::Record<MediaFolderViewWithState> DescribeRecord(util::TypeTag<MediaFolderViewWithState>);

}  // namespace media::query
