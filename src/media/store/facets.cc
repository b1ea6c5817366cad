#include <fmt/format.h>

#include <functional>

#include "media/domain/media_item_type.h"
#include "media/store/list_query.h"
#include "media/store/store.h"

namespace media::store {
namespace {

using domain::MediaListFacets;
using domain::MediaListQuery;
namespace d = domain;

constexpr int kGenreFacetLimit = 50;

template <typename Facet>
std::vector<Facet> TextFacets(const std::vector<GroupCount>& rows) {
  std::vector<Facet> out;
  for (const auto& r : rows) out.push_back({r.value, r.count});
  return out;
}

// Two entries for a boolean grouping: true under the first value.
template <typename Facet>
std::vector<Facet> BooleanFacets(const std::vector<GroupCount>& rows, std::string_view yes, std::string_view no) {
  int64_t counts[2] = {0, 0};
  for (const auto& r : rows) counts[r.value == "t" ? 0 : 1] += r.count;
  return {{std::string(yes), counts[0]}, {std::string(no), counts[1]}};
}

std::vector<d::MediaCategoryFacet> CategoryFacets(const std::vector<GroupCount>& rows) {
  int64_t all = 0, movie = 0, tv = 0, other = 0;
  for (const auto& r : rows) {
    all += r.count;
    if (r.value == d::kMediaItemTypeMovie) {
      movie += r.count;
    } else if (r.value == d::kMediaItemTypeSeries || r.value == d::kMediaItemTypeSeason ||
               r.value == d::kMediaItemTypeEpisode) {
      tv += r.count;
    } else if (r.value == d::kMediaItemTypeDirectory || r.value == d::kMediaItemTypeVideo) {
      other += r.count;
    }
  }
  return {{std::string(d::kMediaCategoryAll), all},
          {std::string(d::kMediaCategoryMovie), movie},
          {std::string(d::kMediaCategoryTV), tv},
          {std::string(d::kMediaCategoryOther), other}};
}

}  // namespace

// Runs "SELECT <value>, COUNT(*)" over the statement with `join` added and
// `tail` (GROUP BY ...) after its conditions.
util::Result<std::vector<GroupCount>> Store::GroupCounts(ListStatement st, std::string_view value,
                                                         std::string_view join, std::string_view tail) {
  st.joins += join;
  std::string sql = fmt::format("SELECT {}, COUNT(*) AS count{} {}", value, st.TakeFrom(), tail);
  auto result = Exec(sql, st.args.params());
  if (!result) return util::Fail(result.error());
  std::vector<GroupCount> rows;
  for (const auto& row : *result) {
    rows.push_back({row[0].is_null() ? "" : row[0].as<std::string>(), row[1].as<int64_t>()});
  }
  return rows;
}

util::Result<MediaListFacets> Store::GetMediaFacets(const std::string& user_id, const MediaListQuery& query) {
  MediaListQuery q = query.Normalize();
  auto lifted = [&](const std::function<void(MediaListQuery&)>& reset) {
    MediaListQuery copy = q;
    reset(copy);
    return BuildMediaListBaseQuery(user_id, copy);
  };
  MediaListFacets f;

  auto categories = GroupCounts(lifted([](MediaListQuery& c) { c.Category = d::kMediaCategoryAll; }),
                                "media_items.item_type", "", "GROUP BY media_items.item_type");
  if (!categories) return util::Fail(categories.error());
  f.Categories = CategoryFacets(*categories);

  auto genres = GroupCounts(
      lifted([](MediaListQuery& c) { c.Genre.clear(); }), "genre.value AS value",
      " JOIN LATERAL jsonb_array_elements_text(media_items.genres::jsonb) AS genre(value) ON TRUE",
      fmt::format("GROUP BY genre.value ORDER BY COUNT(*) DESC, genre.value ASC LIMIT {}", kGenreFacetLimit));
  if (!genres) return util::Fail(genres.error());
  f.Genres = TextFacets<d::MediaGenreFacet>(*genres);

  ListStatement years_st = lifted([](MediaListQuery& c) { c.Year = 0; });
  years_st.args.Where("media_items.production_year > 0");
  auto years = GroupCounts(std::move(years_st), "media_items.production_year AS value", "",
                           "GROUP BY media_items.production_year ORDER BY media_items.production_year DESC");
  if (!years) return util::Fail(years.error());
  for (const auto& r : *years) f.Years.push_back({std::stoll(r.value), r.count});

  ListStatement languages_st = lifted([](MediaListQuery& c) { c.Language.clear(); });
  languages_st.args.Where("media_items.language <> ''");
  auto languages = GroupCounts(std::move(languages_st), "media_items.language AS value", "",
                               "GROUP BY media_items.language ORDER BY COUNT(*) DESC, media_items.language ASC");
  if (!languages) return util::Fail(languages.error());
  f.Languages = TextFacets<d::MediaLanguageFacet>(*languages);

  auto regions =
      GroupCounts(lifted([](MediaListQuery& c) { c.Region.clear(); }), "region.value AS value",
                  " JOIN LATERAL jsonb_array_elements_text(media_items.regions::jsonb) AS region(value) ON TRUE",
                  "GROUP BY region.value ORDER BY COUNT(*) DESC, region.value ASC");
  if (!regions) return util::Fail(regions.error());
  f.Regions = TextFacets<d::MediaRegionFacet>(*regions);

  auto resolutions =
      GroupCounts(lifted([](MediaListQuery& c) { c.Resolution.clear(); }), MediaResolutionLabelSql() + " AS value",
                  fmt::format(" JOIN LATERAL ({}) AS resolution_stats ON resolution_stats.max_width > 0 AND "
                              "resolution_stats.max_height > 0",
                              MediaResolutionStatsSql()),
                  "GROUP BY value ORDER BY COUNT(*) DESC, value ASC");
  if (!resolutions) return util::Fail(resolutions.error());
  f.Resolutions = TextFacets<d::MediaResolutionFacet>(*resolutions);

  auto matched =
      GroupCounts(lifted([](MediaListQuery& c) { c.MatchStatus.clear(); }),
                  "(media_items.tmdb_id <> '' OR media_items.top_tmdb_id <> '') AS matched", "", "GROUP BY matched");
  if (!matched) return util::Fail(matched.error());
  f.MatchStatus =
      BooleanFacets<d::MediaMatchStatusFacet>(*matched, d::kMediaMatchStatusMatched, d::kMediaMatchStatusUnmatched);

  auto watched = GroupCounts(lifted([](MediaListQuery& c) { c.WatchStatus.clear(); }),
                             MediaWatchedExistsSql() + " AS watched", "", "GROUP BY watched");
  if (!watched) return util::Fail(watched.error());
  f.WatchStatus =
      BooleanFacets<d::MediaWatchStatusFacet>(*watched, d::kMediaWatchStatusWatched, d::kMediaWatchStatusUnwatched);

  return domain::SortMediaListFacets(std::move(f));
}

}  // namespace media::store
