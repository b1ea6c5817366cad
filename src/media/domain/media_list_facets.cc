/*
 * Puts the facet lists of a catalogue answer into display order and drops the one that the current
 * filter does not show. Most lists go through SortByRank, which looks up a normalised form of each
 * value in a fixed rank table and settles equal ranks with a comparison chosen per list. Years and
 * resolutions have comparisons of their own. The facets are taken by value and returned, so the
 * caller's copy changes only if it was moved in.
 */
#include "media/domain/media_list_facets.h"

#include <algorithm>
#include <map>

#include "media/domain/collation.h"
#include "util/text.h"

namespace media::domain {
namespace {
namespace media_list_facets_cc {

// Must stay above every rank in the tables, or unknown values would mix with known ones; the
// longest table, the genres, ends at 16.
constexpr int kUnrankedRank = 100;

using RankTable = std::map<std::string, int, std::less<>>;

// Ranks follow the order of the list, starting at 0: for the languages "zh" is 0 and "en" is 1.
// Inserting a value shifts all those after it.
RankTable Ranks(std::initializer_list<const char*> values) {
  RankTable table;
  int rank = 0;
  for (const char* v : values) table.emplace(v, rank++);
  return table;
}

// Takes the key as it is, so the caller must first bring it to the spelling of the table.
int RankOf(const RankTable& table, std::string_view key) {
  auto it = table.find(key);
  return it == table.end() ? kUnrankedRank : it->second;
}

// Like the tables below, built on the first call and then shared; initialisation of a local static
// is thread-safe.
const RankTable& CategoryRanks() {
  static const RankTable t = Ranks({"all", "movie", "tv", "other"});
  return t;
}
const RankTable& GenreRanks() {
  static const RankTable t = Ranks({"剧情", "喜剧", "动作", "爱情", "科幻", "动画", "悬疑", "惊悚", "犯罪", "冒险",
                                    "奇幻", "纪录", "家庭", "历史", "战争", "音乐", "恐怖"});
  return t;
}
const RankTable& LanguageRanks() {
  static const RankTable t = Ranks({"zh", "en", "ja", "ko", "fr", "de", "es", "it", "hi"});
  return t;
}
const RankTable& RegionRanks() {
  static const RankTable t = Ranks({"CN", "US", "JP", "KR", "HK", "TW", "GB", "FR", "DE", "IN"});
  return t;
}
const RankTable& ResolutionRanks() {
  static const RankTable t = Ranks({"8K", "4K", "2K", "1080P", "720P", "480P"});
  return t;
}
const RankTable& MatchStatusRanks() {
  static const RankTable t = Ranks({"matched", "unmatched"});
  return t;
}
const RankTable& WatchStatusRanks() {
  static const RankTable t = Ranks({"watched", "unwatched"});
  return t;
}

// Sorts by rank of key(value), equal ranks by `tie` of the keys (0 keeps
// their order).
template <typename V, typename Key, typename Tie>
void SortByRank(std::vector<MediaFacet<V>>& list, const RankTable& ranks, Key key, Tie tie) {
  // The normalised keys serve the comparison only; the values keep their spelling. "EN" is
  // compared as "en" and ranks 1, while "pt" and "ru" both rank 100 and are left to `tie`, which
  // puts "pt" first in byte order.
  std::stable_sort(list.begin(), list.end(), [&](const MediaFacet<V>& a, const MediaFacet<V>& b) {
    std::string ka = key(a.Value), kb = key(b.Value);
    int ra = RankOf(ranks, ka), rb = RankOf(ranks, kb);
    if (ra != rb) return ra < rb;
    // `tie` must return a negative number when the first key goes first; 0 makes the two equal,
    // and the stable sort then keeps their incoming order.
    return tie(ka, kb) < 0;
  });
}

std::string Unchanged(const std::string& v) { return v; }
std::string TrimmedLower(const std::string& v) { return util::ToLower(util::TrimSpace(v)); }
std::string TrimmedUpper(const std::string& v) { return util::ToUpper(util::TrimSpace(v)); }
int KeepOrder(const std::string&, const std::string&) { return 0; }
int ByteOrder(const std::string& a, const std::string& b) { return a.compare(b); }

}  // namespace media_list_facets_cc
}  // namespace

// The label is trimmed and upper-cased first, as the table holds capitals: " 1080p " becomes
// "1080P" and ranks 3.
int MediaResolutionRank(std::string_view label) {
  return media_list_facets_cc::RankOf(media_list_facets_cc::ResolutionRanks(),
                                      media_list_facets_cc::TrimmedUpper(std::string(label)));
}

MediaListFacets SortMediaListFacets(MediaListFacets f) {
  media_list_facets_cc::SortByRank(f.Categories, media_list_facets_cc::CategoryRanks(), media_list_facets_cc::Unchanged,
                                   media_list_facets_cc::KeepOrder);
  // Genres are only trimmed before the lookup.
  media_list_facets_cc::SortByRank(f.Genres, media_list_facets_cc::GenreRanks(), util::TrimmedCopy,
                                   CompareChineseNumeric);
  media_list_facets_cc::SortByRank(f.Languages, media_list_facets_cc::LanguageRanks(),
                                   media_list_facets_cc::TrimmedLower, media_list_facets_cc::ByteOrder);
  media_list_facets_cc::SortByRank(f.Regions, media_list_facets_cc::RegionRanks(), media_list_facets_cc::TrimmedUpper,
                                   media_list_facets_cc::ByteOrder);
  std::stable_sort(f.Years.begin(), f.Years.end(),
                   [](const MediaYearFacet& a, const MediaYearFacet& b) { return a.Value > b.Value; });
  // Not done through SortByRank because the tie is settled on the labels as they stand, not on
  // their normalised keys: "1080P" and "1080p" both rank 3, and "1080P" goes first by its bytes.
  std::stable_sort(f.Resolutions.begin(), f.Resolutions.end(),
                   [](const MediaResolutionFacet& a, const MediaResolutionFacet& b) {
                     int ra = MediaResolutionRank(a.Value), rb = MediaResolutionRank(b.Value);
                     if (ra != rb) return ra < rb;
                     return a.Value < b.Value;
                   });
  media_list_facets_cc::SortByRank(f.MatchStatus, media_list_facets_cc::MatchStatusRanks(),
                                   media_list_facets_cc::Unchanged, media_list_facets_cc::KeepOrder);
  media_list_facets_cc::SortByRank(f.WatchStatus, media_list_facets_cc::WatchStatusRanks(),
                                   media_list_facets_cc::Unchanged, media_list_facets_cc::KeepOrder);
  return f;
}

// The filter is compared exactly; normalising a query does not trim or change its Filter. The
// other lists pass through untouched.
MediaListFacets ApplyMediaListFacetVisibility(MediaListFacets facets, const NormalizedMediaListQuery& query) {
  if (query.Filter != kMediaListFilterFavorite) facets.MatchStatus.clear();
  return facets;
}

util::Record<MediaListFacets> DescribeRecord(util::TypeTag<MediaListFacets>) {
  using T = MediaListFacets;
  return util::Record<T>()
      .Field("categories", &T::Categories)
      .Field("genres", &T::Genres)
      .Field("languages", &T::Languages)
      .Field("regions", &T::Regions)
      .Field("years", &T::Years)
      .Field("resolutions", &T::Resolutions)
      .Field("matchStatus", &T::MatchStatus)
      .Field("watchStatus", &T::WatchStatus);
}

}  // namespace media::domain
