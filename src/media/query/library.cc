// Lists and facets of one library, computed in memory over the library's
// top-level items.
#include "media/query/library_set.h"
#include "media/query/querier.h"

namespace media::query {

// Turns a library id into the path by which the list and the facets load their items. A querier
// without a library store can still serve the calls that take a path.
util::Result<std::string> MediaQuerier::ResolveLibraryPath(uint64_t library_id) const {
  if (!libraryStore_) return util::Fail("library store is not configured");
  return libraryStore_->GetLibraryPathByIDAndUserID(library_id, UserID);
}

namespace {
namespace library_cc {

// The library's top-level items and the user's states of all of them.
util::Result<LibrarySet> LoadLibrarySet(store::Store& store, const std::string& user_id, const std::string& path) {
  auto items = store.ListLibraryTopLevelDisplayMedia(user_id, path, false);
  if (!items) return util::Fail(items.error());
  // States are loaded for all items, not just for a page, because the watch status filter and its
  // facet need them before any paging.
  std::vector<uint64_t> ids;
  ids.reserve(items->size());
  for (const auto& item : *items) ids.push_back(item.ID);
  auto states = store.ListMediaStates(user_id, ids);
  if (!states) return util::Fail(states.error());
  return LibrarySet(std::move(*items), std::move(*states));
}

}  // namespace library_cc
}  // namespace

// Loads the whole library on each call, then filters, sorts and cuts it to the page in memory, so
// a small page saves decoration but not loading.
util::Result<MediaListResultWithState> MediaQuerier::ListLibraryMediaWithState(
    const domain::NormalizedMediaListQuery& query, const domain::PaginationMeta& page) const {
  auto path = ResolveLibraryPath(query.LibraryID);
  if (!path) return util::Fail(path.error());
  auto set = library_cc::LoadLibrarySet(*Store, UserID, *path);
  if (!set) return util::Fail(set.error());
  // These pointers lead into set, which must stay alive while they are used; the paging step
  // copies the items it picks.
  std::vector<const domain::MediaItem*> selected = set->Select(query);
  ItemsWithState items = JoinStates(PaginateLibraryMediaItems(selected, page), set->states());
  if (auto decorated = DecorateDisplayMediaItems(items); !decorated) return util::Fail(decorated.error());
  // The total counts all items that pass the filters: 95 matches with offset 90 and limit 20 give
  // 5 items and a total of 95.
  return MediaListResultWithState{std::move(items), static_cast<int64_t>(selected.size())};
}

util::Result<domain::MediaListFacets> MediaQuerier::GetLibraryMediaFacets(
    const domain::NormalizedMediaListQuery& query) const {
  auto path = ResolveLibraryPath(query.LibraryID);
  if (!path) return util::Fail(path.error());
  auto set = library_cc::LoadLibrarySet(*Store, UserID, *path);
  if (!set) return util::Fail(set.error());
  // The query goes in with all its filters; Facets itself lifts the one that belongs to the facet
  // being counted.
  return set->Facets(query);
}

// Takes the path directly and applies no filter, sort or paging of its own, so the whole list is
// decorated.
util::Result<ItemsWithState> MediaQuerier::ListLibraryTopLevelDisplayMediaWithState(
    const std::string& library_path) const {
  auto items = Store->ListLibraryTopLevelDisplayMedia(UserID, library_path, false);
  if (!items) return util::Fail(items.error());
  auto joined = BuildMediaItemsWithState(std::move(*items));
  if (!joined) return util::Fail(joined.error());
  if (auto decorated = DecorateDisplayMediaItems(*joined); !decorated) return util::Fail(decorated.error());
  return joined;
}

}  // namespace media::query
