/*
 * Filters, sorts and counts a library's items in memory, using the items and watch states the set
 * holds. Passes tests one item against a query and Filter runs it over the set; Select and Facets
 * both build on Filter, so a list and its counts follow the same rules. Select and Filter return
 * pointers into the set's own items, valid only while the set lives and its items stay put.
 * PaginateLibraryMediaItems then copies one page out of such a selection.
 */
#include "media/query/library_set.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "media/domain/media_item_type.h"
#include "media/domain/resolution_label.h"
#include "media/query/display_title.h"
#include "util/text.h"

namespace media::query {

using domain::MediaItem;
using domain::MediaListQuery;

namespace {
namespace library_set_cc {

// Limits the genres only; the other facets are not cut here.
constexpr size_t kMaxGenreFacets = 50;

// Trims the stored values but not want, so want has to arrive trimmed to match.
bool ContainsTrimmed(const std::vector<std::string>& values, const std::string& want) {
  return std::any_of(values.begin(), values.end(), [&](const std::string& v) { return util::TrimSpace(v) == want; });
}

bool MatchesCategory(const MediaItem& item, std::string_view category) {
  const std::string& t = item.ItemType;
  if (category == domain::kMediaCategoryTV) return t == domain::kMediaItemTypeSeries;
  if (category == domain::kMediaCategoryMovie) return t == domain::kMediaItemTypeMovie;
  if (category == domain::kMediaCategoryOther) {
    return t == domain::kMediaItemTypeDirectory || t == domain::kMediaItemTypeVideo;
  }
  // Reached for "all" and for a category not named above. It still limits the types: seasons and
  // episodes do not pass.
  return t == domain::kMediaItemTypeDirectory || t == domain::kMediaItemTypeMovie ||
         t == domain::kMediaItemTypeSeries || t == domain::kMediaItemTypeVideo;
}

// -1, 0 or 1 by display title in natural order, then id.
int CompareTitles(const MediaItem& a, const MediaItem& b) {
  if (NaturalTitleLess(a, b)) return -1;
  if (NaturalTitleLess(b, a)) return 1;
  return 0;
}

template <typename T>
int Compare(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The sort value order of two items of the same group (folders or others).
int CompareBySort(const MediaItem& a, const MediaItem& b, std::string_view sort) {
  int c = 0;
  if (sort == domain::kMediaListSortYearAsc || sort == domain::kMediaListSortYearDesc) {
    // The direction applies to the year and the release date but not to the title, so items equal
    // in both are listed by ascending title either way.
    int dir = sort == domain::kMediaListSortYearAsc ? 1 : -1;
    c = dir * Compare(a.ProductionYear, b.ProductionYear);
    if (c == 0) c = dir * Compare(a.ReleaseSortDate(), b.ReleaseSortDate());
    return c != 0 ? c : CompareTitles(a, b);
  }
  if (sort == domain::kMediaListSortRatingAsc || sort == domain::kMediaListSortRatingDesc) {
    int dir = sort == domain::kMediaListSortRatingAsc ? 1 : -1;
    // Descending, a rating of 8.1 against 7.4 compares as 1 and becomes -1, which puts 8.1 first;
    // ties go by ascending title again.
    c = dir * Compare(a.VoteAverage, b.VoteAverage);
    return c != 0 ? c : CompareTitles(a, b);
  }
  if (sort == domain::kMediaListSortCreatedAtAsc) {
    c = Compare(a.CreatedAt, b.CreatedAt);
    return c != 0 ? c : Compare(a.ID, b.ID);
  }
  if (sort == domain::kMediaListSortCreatedAtDesc) {
    // Swapping the arguments for the id as well makes this the exact reverse of the ascending
    // order, unlike the year and rating sorts.
    c = Compare(b.CreatedAt, a.CreatedAt);
    return c != 0 ? c : Compare(b.ID, a.ID);
  }
  if (sort == domain::kMediaListSortTitleDesc) {
    const std::string& ta = MediaItemDisplayTitle(a);
    const std::string& tb = MediaItemDisplayTitle(b);
    // Reverses the ascending title order, ids included: of two items titled "Heat" with ids 3 and
    // 9, 9 comes first.
    if (ta != tb) return CompareTitles(b, a);
    return Compare(b.ID, a.ID);
  }
  // A sort value not handled above ends here, in ascending title order.
  return CompareTitles(a, b);
}

bool IsDirectory(const MediaItem& item) { return item.ItemType == domain::kMediaItemTypeDirectory; }

// Counted values of one facet, most frequent first, equal counts by value.
template <typename V>
std::vector<domain::MediaFacet<V>> ByCount(const std::map<V, int64_t>& counts) {
  std::vector<domain::MediaFacet<V>> out;
  for (const auto& [value, count] : counts) out.push_back({value, count});
  // The map yields its values in ascending order and the stable sort keeps that among equal
  // counts: a=2, b=5, c=2 becomes b, a, c.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.Count > b.Count; });
  return out;
}

}  // namespace library_set_cc
}  // namespace

std::string ResolveLibraryMediaMatchStatus(const MediaItem& item) {
  // Either id is enough, so an item with a blank TmdbID still counts as matched through its
  // TopTmdbID.
  bool matched = !util::TrimSpace(item.TmdbID).empty() || !util::TrimSpace(item.TopTmdbID).empty();
  return std::string(matched ? domain::kMediaMatchStatusMatched : domain::kMediaMatchStatusUnmatched);
}

std::string LibrarySet::WatchStatus(const MediaItem& item) const {
  auto it = states_.find(item.ID);
  // Only a completion time makes an item watched; one with a state but no CompletedAt is
  // unwatched, just like one without a state.
  bool watched = it != states_.end() && it->second.CompletedAt.has_value();
  return std::string(watched ? domain::kMediaWatchStatusWatched : domain::kMediaWatchStatusUnwatched);
}

// All conditions must hold. An empty string or a year below 1 switches its condition off, and
// Facets depends on this when it resets a field; the category has no such off value.
bool LibrarySet::Passes(const MediaItem& item, const MediaListQuery& q) const {
  if (!library_set_cc::MatchesCategory(item, q.Category)) return false;
  if (!q.Genre.empty() && !library_set_cc::ContainsTrimmed(item.Genres, q.Genre)) return false;
  if (!q.Language.empty() && util::TrimSpace(item.Language) != q.Language) return false;
  if (!q.Region.empty() && !library_set_cc::ContainsTrimmed(item.Regions, q.Region)) return false;
  if (q.Year >= 1 && item.ProductionYear != q.Year) return false;
  if (!q.Resolution.empty() && domain::ResolveMediaTrackResolutionLabel(item.VideoTracks) != q.Resolution) {
    return false;
  }
  if (!q.MatchStatus.empty() && ResolveLibraryMediaMatchStatus(item) != q.MatchStatus) return false;
  if (!q.WatchStatus.empty() && WatchStatus(item) != q.WatchStatus) return false;
  return true;
}

std::vector<const MediaItem*> LibrarySet::Filter(const MediaListQuery& query) const {
  std::vector<const MediaItem*> out;
  for (const auto& item : items_) {
    if (Passes(item, query)) out.push_back(&item);
  }
  return out;
}

std::vector<const MediaItem*> LibrarySet::Select(const domain::NormalizedMediaListQuery& query) const {
  std::vector<const MediaItem*> out = Filter(query);
  std::stable_sort(out.begin(), out.end(), [&](const MediaItem* a, const MediaItem* b) {
    // Folders lead in both sort directions, so CompareBySort only meets two folders or two other
    // items.
    if (library_set_cc::IsDirectory(*a) != library_set_cc::IsDirectory(*b)) return library_set_cc::IsDirectory(*a);
    return library_set_cc::CompareBySort(*a, *b, query.Sort) < 0;
  });
  return out;
}

domain::MediaListFacets LibrarySet::Facets(const domain::NormalizedMediaListQuery& query) const {
  domain::MediaListFacets facets;
  // Filters with one condition lifted. For genre Drama and year 2010, the genre counts cover the
  // items of 2010 in any genre and the year counts cover Drama in any year, so the alternatives to
  // the current choice stay visible. Each call resets a fresh copy, so the resets do not add up.
  auto without = [&](const std::function<void(MediaListQuery&)>& reset) {
    MediaListQuery q = query;
    reset(q);
    return Filter(q);
  };

  int64_t all = 0, movie = 0, tv = 0, other = 0;
  // One pass under "all" serves the four counts. The groups must mirror MatchesCategory, which
  // lets just these four types through, so movie, tv and other add up to all.
  for (const MediaItem* item : without([](MediaListQuery& q) { q.Category = domain::kMediaCategoryAll; })) {
    ++all;
    if (item->ItemType == domain::kMediaItemTypeMovie) ++movie;
    if (item->ItemType == domain::kMediaItemTypeSeries) ++tv;
    if (item->ItemType == domain::kMediaItemTypeVideo || library_set_cc::IsDirectory(*item)) ++other;
  }
  facets.Categories = {{std::string(domain::kMediaCategoryAll), all},
                       {std::string(domain::kMediaCategoryMovie), movie},
                       {std::string(domain::kMediaCategoryTV), tv},
                       {std::string(domain::kMediaCategoryOther), other}};

  std::map<std::string, int64_t> genres, languages, regions, resolutions;
  std::map<int64_t, int64_t> years;
  // An item counts under each genre it lists, so the genre counts can add up to more than the
  // number of items. Trimming puts " Drama" and "Drama" under one key, as the filter does.
  for (const MediaItem* item : without([](MediaListQuery& q) { q.Genre.clear(); })) {
    for (const auto& genre : item->Genres) {
      if (std::string g = util::TrimmedCopy(genre); !g.empty()) ++genres[g];
    }
  }
  for (const MediaItem* item : without([](MediaListQuery& q) { q.Language.clear(); })) {
    if (std::string l = util::TrimmedCopy(item->Language); !l.empty()) ++languages[l];
  }
  for (const MediaItem* item : without([](MediaListQuery& q) { q.Region.clear(); })) {
    for (const auto& region : item->Regions) {
      if (std::string r = util::TrimmedCopy(region); !r.empty()) ++regions[r];
    }
  }
  for (const MediaItem* item : without([](MediaListQuery& q) { q.Year = 0; })) {
    // Items without a positive year get no entry, since a year below 1 could not be filtered by.
    if (item->ProductionYear > 0) ++years[item->ProductionYear];
  }
  for (const MediaItem* item : without([](MediaListQuery& q) { q.Resolution.clear(); })) {
    if (std::string r = domain::ResolveMediaTrackResolutionLabel(item->VideoTracks); !r.empty()) ++resolutions[r];
  }
  facets.Genres = library_set_cc::ByCount(genres);
  // Cut after sorting by count, so the rarest genres drop out, and among equal counts those that
  // come later by value.
  if (facets.Genres.size() > library_set_cc::kMaxGenreFacets) facets.Genres.resize(library_set_cc::kMaxGenreFacets);
  facets.Languages = library_set_cc::ByCount(languages);
  facets.Regions = library_set_cc::ByCount(regions);
  facets.Resolutions = library_set_cc::ByCount(resolutions);
  // Years go in newest first instead of by count, by walking the ascending map backwards.
  for (auto it = years.rbegin(); it != years.rend(); ++it) facets.Years.push_back({it->first, it->second});

  int64_t matched = 0, unmatched = 0;
  for (const MediaItem* item : without([](MediaListQuery& q) { q.MatchStatus.clear(); })) {
    // The conditional yields the counter itself, not its value, so the increment lands on matched
    // or unmatched.
    ++(ResolveLibraryMediaMatchStatus(*item) == domain::kMediaMatchStatusMatched ? matched : unmatched);
  }
  // Both statuses are listed even with a count of zero, while the genre, language, region,
  // resolution and year facets hold only values that occur.
  facets.MatchStatus = {{std::string(domain::kMediaMatchStatusMatched), matched},
                        {std::string(domain::kMediaMatchStatusUnmatched), unmatched}};
  int64_t watched = 0, unwatched = 0;
  for (const MediaItem* item : without([](MediaListQuery& q) { q.WatchStatus.clear(); })) {
    ++(WatchStatus(*item) == domain::kMediaWatchStatusWatched ? watched : unwatched);
  }
  facets.WatchStatus = {{std::string(domain::kMediaWatchStatusWatched), watched},
                        {std::string(domain::kMediaWatchStatusUnwatched), unwatched}};
  return domain::SortMediaListFacets(std::move(facets));
}

std::vector<MediaItem> PaginateLibraryMediaItems(const std::vector<const MediaItem*>& items,
                                                 const domain::PaginationMeta& asked) {
  // Offset and Limit must not be negative, as the casts would turn such a value into a huge one.
  size_t from = static_cast<size_t>(asked.Offset);
  size_t size = static_cast<size_t>(asked.Limit);
  std::vector<MediaItem> page;
  // Comparing i - from with size avoids the sum from + size, which could overflow for a very large
  // limit. With 25 items, offset 20 and limit 10 copy items 20 to 24; an offset at or past the end
  // gives an empty page.
  for (size_t i = from; i < items.size() && i - from < size; ++i) page.push_back(*items[i]);
  return page;
}

}  // namespace media::query
