#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/domain/library_lookup.h"
#include "media/domain/media_item.h"
#include "media/domain/media_list_facets.h"
#include "media/domain/media_list_query.h"
#include "media/domain/media_user_state.h"
#include "media/domain/overview_items.h"
#include "media/query/cast_detail_provider.h"
#include "media/query/results.h"
#include "media/store/store.h"
#include "settings/store/store.h"
#include "util/context.h"
#include "util/error.h"

namespace media::query {

// Every catalogue read of one user: the store's rows joined with the user's
// state, folder and series items decorated with their first children and
// seasons, and lists and facets limited to one library computed in memory.
// Immutable after construction; safe for any number of threads.
class MediaQuerier {
 public:
  // Any of the last three may be null: without a library lookup library
  // lists fail, without a provider the cast page keeps the stored entry,
  // without settings TMDB's default language applies.
  MediaQuerier(std::string user_id, std::shared_ptr<store::Store> store,
               std::shared_ptr<domain::LibraryPathLookup> library_store, std::shared_ptr<CastDetailMetaProvider> meta,
               std::shared_ptr<settings::store::Store> settings_store);

  // ---- Catalogue-wide reads ----
  // Source "library" (after normalising) lists one library in memory.
  // The page is one that PaginationMeta::Of gives.
  util::Result<MediaListResultWithState> ListMediaWithState(const domain::NormalizedMediaListQuery& query,
                                                            const domain::PaginationMeta& page) const;
  // The whole trash, not decorated; Total is its size.
  util::Result<MediaListResultWithState> ListDeletedMediaWithState(const domain::NormalizedMediaListQuery& query) const;
  util::Result<ItemsWithState> SearchMediaWithState(const std::string& keyword) const;
  util::Result<MediaSearchResultWithState> SearchMediaByCategoryWithState(const std::string& keyword) const;
  // Seasons of a series or episodes of a season, not decorated.
  util::Result<RelatedMediaResultWithState> ListMediaByParentTmdbIDWithState(const std::string& parent_tmdb_id,
                                                                             int offset, int limit) const;
  // The children of a folder item in natural title order.
  util::Result<ItemsWithState> ListMediaByParentIDWithState(uint64_t parent_id) const;
  // The match-status list only under the favourite filter.
  util::Result<domain::MediaListFacets> GetMediaFacets(const domain::NormalizedMediaListQuery& query) const;
  util::Result<std::vector<domain::MediaGenreOverviewItem>> ListMediaGenreOverviews() const;
  util::Result<std::vector<domain::MediaYearOverviewItem>> ListMediaYearOverviews() const;
  // The store's not-found error for an id that is no live item of the user.
  util::Result<ItemWithState> GetMediaByIDWithState(uint64_t id) const;

  // ---- Libraries ----
  // The library's top-level items in the store's order, decorated.
  util::Result<ItemsWithState> ListLibraryTopLevelDisplayMediaWithState(const std::string& library_path) const;

  // ---- Folder view ----
  // Only the query's category and sort apply.
  util::Result<MediaFolderViewWithState> GetFolderViewWithState(const std::string& dir,
                                                                const domain::NormalizedMediaListQuery& query,
                                                                const domain::PaginationMeta& page) const;

  // ---- Reads by TMDB id ----
  // The item the user played last for the id of a film, series, season or
  // episode; null when there is none.
  util::Result<ItemWithState> FindRecentPlayedMediaByTmdbIDWithState(const std::string& tmdb_id) const;
  // Not found (and TMDB not asked) when no live item credits the person.
  util::Result<CastDetailWithState> GetCastDetailWithState(const util::Context& ctx, const std::string& tmdb_id) const;

  const std::string UserID;
  const std::shared_ptr<store::Store> Store;

 private:
  using States = std::map<uint64_t, domain::MediaUserState>;

  util::Result<States> ListStates(const std::vector<domain::MediaItem>& items) const;
  util::Result<States> ListStates(const std::vector<uint64_t>& ids) const;
  // Items without a state row get an empty state. Both take the items by
  // value: a caller done with its rows moves them in.
  static ItemsWithState JoinStates(std::vector<domain::MediaItem> items, const States& states);
  util::Result<ItemsWithState> BuildMediaItemsWithState(std::vector<domain::MediaItem> items) const;
  util::Result<ItemWithState> BuildMediaItemWithState(const domain::MediaItem& item) const;
  util::Status DecorateDisplayMediaItems(const ItemsWithState& items) const;
  util::Status AttachDirectoryPreviewItems(const ItemsWithState& items) const;
  util::Status AttachSeriesSeasonSummaries(const ItemsWithState& items) const;

  util::Result<std::string> ResolveLibraryPath(uint64_t library_id) const;
  util::Result<MediaListResultWithState> ListLibraryMediaWithState(const domain::NormalizedMediaListQuery& query,
                                                                   const domain::PaginationMeta& page) const;
  util::Result<domain::MediaListFacets> GetLibraryMediaFacets(const domain::NormalizedMediaListQuery& query) const;

  util::Result<std::optional<domain::MediaItem>> FindMediaByTmdbID(const std::string& tmdb_id) const;
  mediameta::tmdb::FetchOptions PersonFetchOptions() const;

  std::shared_ptr<domain::LibraryPathLookup> libraryStore_;
  std::shared_ptr<CastDetailMetaProvider> meta_;
  std::shared_ptr<settings::store::Store> settingsStore_;
};

std::shared_ptr<MediaQuerier> NewMediaQuerierWithMetaProviderAndStores(
    std::string user_id, std::shared_ptr<store::Store> store, std::shared_ptr<domain::LibraryPathLookup> library_store,
    std::shared_ptr<CastDetailMetaProvider> meta, std::shared_ptr<settings::store::Store> settings_store);
// With the process-wide metadata provider.
std::shared_ptr<MediaQuerier> NewMediaQuerierWithSettingsAndLibraryStore(
    std::string user_id, std::shared_ptr<store::Store> store, std::shared_ptr<settings::store::Store> settings_store,
    std::shared_ptr<domain::LibraryPathLookup> library_store);
// With the process-wide metadata provider; no library lookup, no settings.
std::shared_ptr<MediaQuerier> NewMediaQuerier(std::string user_id, std::shared_ptr<store::Store> store);

}  // namespace media::query
