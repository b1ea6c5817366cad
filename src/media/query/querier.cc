/*
 * Each read here follows one path: fetch the user's rows from the store, fetch the states of those
 * rows, join the two by item id into shared items and, for most views, decorate those items in
 * place. The first step that fails ends the read with its error, so no half-built list is
 * returned. Lists and facets with the library source branch off to code working in memory, while
 * the other queries go to the store. The object holds no changing state of its own; the user id
 * given at construction goes into every store call.
 */
#include "media/query/querier.h"

#include <set>
#include <utility>

#include "media/domain/media_item_with_state.h"
#include "media/query/display_title.h"

namespace media::query {

// The store must not be null, because the reads call through it without a check.
MediaQuerier::MediaQuerier(std::string user_id, std::shared_ptr<store::Store> store,
                           std::shared_ptr<domain::LibraryPathLookup> library_store,
                           std::shared_ptr<CastDetailMetaProvider> meta,
                           std::shared_ptr<settings::store::Store> settings_store)
    : UserID(std::move(user_id)),
      Store(std::move(store)),
      libraryStore_(std::move(library_store)),
      meta_(std::move(meta)),
      settingsStore_(std::move(settings_store)) {}

std::shared_ptr<MediaQuerier> NewMediaQuerierWithMetaProviderAndStores(
    std::string user_id, std::shared_ptr<store::Store> store, std::shared_ptr<domain::LibraryPathLookup> library_store,
    std::shared_ptr<CastDetailMetaProvider> meta, std::shared_ptr<settings::store::Store> settings_store) {
  return std::make_shared<MediaQuerier>(std::move(user_id), std::move(store), std::move(library_store), std::move(meta),
                                        std::move(settings_store));
}

// The settings store comes before the library lookup in this signature, the reverse of the
// function it forwards to; the call below puts them back in that function's order.
std::shared_ptr<MediaQuerier> NewMediaQuerierWithSettingsAndLibraryStore(
    std::string user_id, std::shared_ptr<store::Store> store, std::shared_ptr<settings::store::Store> settings_store,
    std::shared_ptr<domain::LibraryPathLookup> library_store) {
  return NewMediaQuerierWithMetaProviderAndStores(std::move(user_id), std::move(store), std::move(library_store),
                                                  ProcessCastDetailMetaProvider(), std::move(settings_store));
}

std::shared_ptr<MediaQuerier> NewMediaQuerier(std::string user_id, std::shared_ptr<store::Store> store) {
  return NewMediaQuerierWithMetaProviderAndStores(std::move(user_id), std::move(store), nullptr,
                                                  ProcessCastDetailMetaProvider(), nullptr);
}

// ---- Joining with state ----

util::Result<MediaQuerier::States> MediaQuerier::ListStates(const std::vector<domain::MediaItem>& items) const {
  std::vector<uint64_t> ids;
  ids.reserve(items.size());
  for (const auto& item : items) ids.push_back(item.ID);
  return ListStates(ids);
}

util::Result<MediaQuerier::States> MediaQuerier::ListStates(const std::vector<uint64_t>& ids) const {
  return Store->ListMediaStates(UserID, ids);
}

// Keeps the order and number of the items; states of ids that are not among the items are ignored.
ItemsWithState MediaQuerier::JoinStates(std::vector<domain::MediaItem> items, const States& states) {
  // One shared empty state serves every item without a row. Being const like the map's values, it
  // lets the choice below pick a reference without copying a state.
  static const domain::MediaUserState kNoState;
  ItemsWithState out;
  out.reserve(items.size());
  for (auto& item : items) {
    // The id has to be read before the item is moved from in the next statement. The iterator
    // points into the states, so that move does not affect it.
    auto it = states.find(item.ID);
    out.push_back(domain::NewMediaItemWithState(std::move(item), it == states.end() ? kNoState : it->second));
  }
  return out;
}

util::Result<ItemsWithState> MediaQuerier::BuildMediaItemsWithState(std::vector<domain::MediaItem> items) const {
  // The ids are taken from the items here, before the return statement moves them into the join.
  auto states = ListStates(items);
  if (!states) return util::Fail(states.error());
  return JoinStates(std::move(items), *states);
}

util::Result<ItemWithState> MediaQuerier::BuildMediaItemWithState(const domain::MediaItem& item) const {
  auto state = Store->FindMediaState(UserID, item.ID);
  if (!state) return util::Fail(state.error());
  // A missing row becomes an empty state, as in JoinStates, so an item the user never touched is
  // not an error.
  return domain::NewMediaItemWithState(item, state->value_or(domain::MediaUserState{}));
}

// ---- Catalogue-wide reads ----

util::Result<MediaListResultWithState> MediaQuerier::ListMediaWithState(const domain::NormalizedMediaListQuery& q,
                                                                        const domain::PaginationMeta& page) const {
  if (q.Source == domain::kMediaListSourceLibrary) return ListLibraryMediaWithState(q, page);
  // The page is decorated while its total is counted.
  ItemsWithState items;
  auto rows = Store->ListMediaPage(UserID, q, page, [&](store::MediaListPage& listed) {
    // The rows are moved out of the store's page, so listed.Items must not be read after this. The
    // joined items live outside the callback and are returned once the store call has succeeded;
    // only Total is then taken from its answer.
    items = JoinStates(std::move(listed.Items), listed.States);
    return DecorateDisplayMediaItems(items);
  });
  if (!rows) return util::Fail(rows.error());
  return MediaListResultWithState{std::move(items), rows->Total};
}

util::Result<MediaListResultWithState> MediaQuerier::ListDeletedMediaWithState(
    const domain::NormalizedMediaListQuery& query) const {
  auto trashed = Store->ListDeletedMedia(UserID, query);
  if (!trashed) return util::Fail(trashed.error());
  auto items = BuildMediaItemsWithState(std::move(*trashed));
  if (!items) return util::Fail(items.error());
  // Counted before the items are moved into the result: with three trashed items this gives 3,
  // while a count taken after the move would give 0.
  auto total = static_cast<int64_t>(items->size());
  return MediaListResultWithState{std::move(*items), total};
}

util::Result<ItemsWithState> MediaQuerier::SearchMediaWithState(const std::string& keyword) const {
  auto found = Store->SearchMedia(UserID, keyword);
  if (!found) return util::Fail(found.error());
  auto items = BuildMediaItemsWithState(std::move(*found));
  if (!items) return util::Fail(items.error());
  // The items are shared pointers, so what the decoration fills in shows in the list returned
  // below.
  if (auto decorated = DecorateDisplayMediaItems(*items); !decorated) return util::Fail(decorated.error());
  return items;
}

util::Result<MediaSearchResultWithState> MediaQuerier::SearchMediaByCategoryWithState(
    const std::string& keyword) const {
  auto found = Store->SearchMediaByCategory(UserID, keyword);
  if (!found) return util::Fail(found.error());
  // One state read serves the four lists.
  std::vector<uint64_t> ids;
  // The ids are collected while the four lists are still whole, since the joins below move them
  // away. An item in two lists puts its id in twice, which the map of states holds once.
  for (const auto* list : {&found->Movies, &found->TV, &found->Others, &found->Files}) {
    for (const auto& item : *list) ids.push_back(item.ID);
  }
  auto states = ListStates(ids);
  if (!states) return util::Fail(states.error());
  MediaSearchResultWithState out;
  out.Movies = JoinStates(std::move(found->Movies), *states);
  out.TV = JoinStates(std::move(found->TV), *states);
  out.Others = JoinStates(std::move(found->Others), *states);
  out.Files = JoinStates(std::move(found->Files), *states);
  std::set<uint64_t> seen;
  for (const auto* list : {&out.Movies, &out.TV, &out.Others, &out.Files}) {
    for (const auto& item : *list) {
      // The insert reports true only for an id not seen before, so an item keeps the place of the
      // first list holding it. Movies 1 and 2 with files 2 and 3 give Items 1, 2, 3.
      if (seen.insert(item->ID).second) out.Items.push_back(item);
    }
  }
  if (auto decorated = DecorateDisplayMediaItems(out.Items); !decorated) return util::Fail(decorated.error());
  out.Casts = std::move(found->Casts);
  return out;
}

util::Result<RelatedMediaResultWithState> MediaQuerier::ListMediaByParentTmdbIDWithState(
    const std::string& parent_tmdb_id, int offset, int limit) const {
  auto page = Store->ListMediaByParentTmdbID(UserID, parent_tmdb_id, offset, limit);
  if (!page) return util::Fail(page.error());
  // The total comes from a count of its own, because the page holds no more than a slice: 25
  // episodes read at offset 20 with limit 10 give 5 items and a total of 25.
  auto total = Store->CountMediaByParentTmdbID(UserID, parent_tmdb_id);
  if (!total) return util::Fail(total.error());
  auto items = BuildMediaItemsWithState(std::move(*page));
  if (!items) return util::Fail(items.error());
  return RelatedMediaResultWithState{std::move(*items), *total};
}

util::Result<ItemsWithState> MediaQuerier::ListMediaByParentIDWithState(uint64_t parent_id) const {
  auto children = Store->ListMediaByParentID(UserID, parent_id);
  if (!children) return util::Fail(children.error());
  auto items = BuildMediaItemsWithState(std::move(*children));
  if (!items) return util::Fail(items.error());
  if (auto decorated = DecorateDisplayMediaItems(*items); !decorated) return util::Fail(decorated.error());
  // Replaces the store's order; in natural order "Part 2" comes before "Part 10", which plain text
  // order would reverse.
  SortMediaItemsByNaturalTitle(*items);
  return items;
}

util::Result<domain::MediaListFacets> MediaQuerier::GetMediaFacets(const domain::NormalizedMediaListQuery& q) const {
  auto facets =
      q.Source == domain::kMediaListSourceLibrary ? GetLibraryMediaFacets(q) : Store->GetMediaFacets(UserID, q);
  if (!facets) return util::Fail(facets.error());
  // Applied after either source, so library facets and catalogue-wide facets are shown or hidden
  // by the same rules.
  return domain::ApplyMediaListFacetVisibility(std::move(*facets), q);
}

util::Result<std::vector<domain::MediaGenreOverviewItem>> MediaQuerier::ListMediaGenreOverviews() const {
  return Store->ListMediaGenreOverviews(UserID);
}

util::Result<std::vector<domain::MediaYearOverviewItem>> MediaQuerier::ListMediaYearOverviews() const {
  return Store->ListMediaYearOverviews(UserID);
}

util::Result<ItemWithState> MediaQuerier::GetMediaByIDWithState(uint64_t id) const {
  auto row = Store->GetMediaByID(UserID, id);
  if (!row) return util::Fail(row.error());
  auto item = BuildMediaItemWithState(*row);
  if (!item) return util::Fail(item.error());
  // The braces make a list of one that shares the item, so the decoration reaches the very object
  // returned below.
  if (auto decorated = DecorateDisplayMediaItems({*item}); !decorated) return util::Fail(decorated.error());
  return item;
}

}  // namespace media::query
