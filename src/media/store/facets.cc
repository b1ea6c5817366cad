#include <fmt/format.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "media/domain/media_item_type.h"
#include "media/store/list_query.h"
#include "media/store/store.h"

namespace media::store {

using domain::MediaListFacets;
using domain::NormalizedMediaListQuery;

namespace {
namespace facets_cc {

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

// Every facet dimension lifted, which leaves the query normalised.
NormalizedMediaListQuery LiftFacetDimensions(const NormalizedMediaListQuery& q) {
  NormalizedMediaListQuery lifted = q;
  lifted.Category = d::kMediaCategoryAll;
  lifted.Genre.clear();
  lifted.Year = 0;
  lifted.Language.clear();
  lifted.Region.clear();
  lifted.Resolution.clear();
  lifted.MatchStatus.clear();
  lifted.WatchStatus.clear();
  return lifted;
}

// Each dimension: its facet, the value that it counts and the query's own
// filter of it (empty when the query sets none).
struct Dimension {
  std::string_view facet;
  std::string value;
  std::string condition;
};

std::vector<Dimension> FacetDimensions(const MediaListFilterConditions& filters, std::string watched) {
  return {
      {"category", "media_items.item_type", filters.category},
      {"genre", "media_items.genres", filters.genre},
      {"year", "media_items.production_year", filters.year},
      {"language", "media_items.language", filters.language},
      {"region", "media_items.regions", filters.region},
      {"resolution", "media_items.resolution_label", filters.resolution},
      {"match", "(media_items.tmdb_id <> '' OR media_items.top_tmdb_id <> '')", filters.match},
      {"watch", std::move(watched), filters.watch},
  };
}

// One pass over the rows that any facet may count (`rows`: the query with
// every facet dimension lifted), which the facet index holds for the plain
// list. Each row carries its values and whether it meets each filter that
// the query sets (OFFSET 0 has them evaluated once a row); one grouping set
// per facet counts by its value the rows meeting every filter but its own
// (ok_<facet>, NULL in the other sets; a facet that no other filter narrows
// groups every row by its value alone). Genres and regions are grouped by
// the whole list, which their facets split.
std::string GroupedFacetRows(const std::vector<Dimension>& dimensions, std::string_view rows) {
  std::string values, names, met, ok, ok_names, sets;
  for (const Dimension& dim : dimensions) {
    const char* sep = &dim == &dimensions.front() ? "" : ", ";
    values += fmt::format("{}{} AS {}_value", sep, dim.value, dim.facet);
    names += fmt::format("{}{}_value", sep, dim.facet);
    if (!dim.condition.empty()) met += fmt::format(", COALESCE({}, FALSE) AS in_{}", dim.condition, dim.facet);
    std::string others;
    for (const Dimension& other : dimensions) {
      if (&other == &dim || other.condition.empty()) continue;
      others += fmt::format("{}in_{}", others.empty() ? "" : " AND ", other.facet);
    }
    if (others.empty()) {
      // Every row counts: the facet's own grouping set tells its rows.
      ok_names += fmt::format("{0}(GROUPING({1}_value) = 0) AS ok_{1}", sep, dim.facet);
      sets += fmt::format("{}({}_value)", sep, dim.facet);
    } else {
      ok_names += fmt::format("{}ok_{}", sep, dim.facet);
      ok += fmt::format(", {} AS ok_{}", others, dim.facet);
      sets += fmt::format("{0}(ok_{1}, {1}_value)", sep, dim.facet);
    }
  }
  return fmt::format(
      "grouped AS (SELECT {0}, {1}, COUNT(*) AS count FROM (SELECT flagged.*{2} FROM (SELECT {3}{4}{5} OFFSET 0) "
      "AS flagged) AS facet_rows GROUP BY GROUPING SETS ({6}))",
      names, ok_names, ok, values, met, rows, sets);
}

// Each facet: its name, value, count and place in its own order.
std::string FacetBranch(std::string_view name, std::string_view value, std::string_view from, std::string_view where,
                        std::string_view order, std::string_view limit = "") {
  return fmt::format(
      "(SELECT '{0}' AS facet, {1} AS value, SUM(grouped.count)::bigint AS count, "
      "ROW_NUMBER() OVER (ORDER BY {4}) AS place FROM grouped{2} WHERE grouped.ok_{0}{3} GROUP BY {1} "
      "ORDER BY {4}{5})",
      name, value, from, where, order, limit);
}

std::string BooleanValue(std::string_view column) {
  return fmt::format("CASE WHEN grouped.{} THEN 't' ELSE 'f' END", column);
}

// Every facet's counts from the grouped rows, one row a value, in facet
// order and then each facet's own.
std::string FacetCountsSql(const std::string& grouped) {
  const std::string branches[] = {
      FacetBranch("category", "grouped.category_value", "", "", "grouped.category_value"),
      FacetBranch("genre", "genre.value",
                  " JOIN LATERAL jsonb_array_elements_text(grouped.genre_value) AS genre(value) ON TRUE", "",
                  "SUM(grouped.count) DESC, genre.value ASC", fmt::format(" LIMIT {}", kGenreFacetLimit)),
      FacetBranch("year", "grouped.year_value::text", "", " AND grouped.year_value > 0",
                  "MIN(grouped.year_value) DESC"),
      FacetBranch("language", "grouped.language_value", "", " AND grouped.language_value <> ''",
                  "SUM(grouped.count) DESC, grouped.language_value ASC"),
      FacetBranch("region", "region.value",
                  " JOIN LATERAL jsonb_array_elements_text(grouped.region_value) AS region(value) ON TRUE", "",
                  "SUM(grouped.count) DESC, region.value ASC"),
      FacetBranch("resolution", "grouped.resolution_value", "", " AND grouped.resolution_value IS NOT NULL",
                  "SUM(grouped.count) DESC, grouped.resolution_value ASC"),
      FacetBranch("match", BooleanValue("match_value"), "", "", BooleanValue("match_value")),
      FacetBranch("watch", BooleanValue("watch_value"), "", "", BooleanValue("watch_value")),
  };
  std::string sql = "WITH " + grouped + " SELECT facet, value, count FROM (";
  for (size_t i = 0; i < std::size(branches); ++i) sql += (i ? " UNION ALL " : "") + branches[i];
  return sql + ") AS facets ORDER BY facet, place";
}

// The facets of the counts by facet name.
MediaListFacets FacetsOf(std::map<std::string, std::vector<GroupCount>>& counts) {
  MediaListFacets f;
  f.Categories = CategoryFacets(counts["category"]);
  f.Genres = TextFacets<d::MediaGenreFacet>(counts["genre"]);
  for (const auto& r : counts["year"]) f.Years.push_back({std::stoll(r.value), r.count});
  f.Languages = TextFacets<d::MediaLanguageFacet>(counts["language"]);
  f.Regions = TextFacets<d::MediaRegionFacet>(counts["region"]);
  f.Resolutions = TextFacets<d::MediaResolutionFacet>(counts["resolution"]);
  f.MatchStatus = BooleanFacets<d::MediaMatchStatusFacet>(counts["match"], d::kMediaMatchStatusMatched,
                                                          d::kMediaMatchStatusUnmatched);
  f.WatchStatus = BooleanFacets<d::MediaWatchStatusFacet>(counts["watch"], d::kMediaWatchStatusWatched,
                                                          d::kMediaWatchStatusUnwatched);
  return domain::SortMediaListFacets(std::move(f));
}

}  // namespace facets_cc
}  // namespace

util::Result<MediaListFacets> Store::GetMediaFacets(const std::string& user_id, const NormalizedMediaListQuery& q) {
  ListStatement st = BuildMediaListBaseQuery(user_id, facets_cc::LiftFacetDimensions(q));
  MediaListFilterConditions filters = BuildMediaListFilterConditions(st.args, q);
  std::string watched = fmt::format(
      "media_items.id IN (SELECT media_user_states.media_item_id FROM media_user_states WHERE "
      "media_user_states.user_id = {} AND media_user_states.completed_at IS NOT NULL)",
      st.args.Arg(user_id));
  const auto dimensions = facets_cc::FacetDimensions(filters, std::move(watched));
  const std::string grouped = facets_cc::GroupedFacetRows(dimensions, st.TakeFrom());
  auto result = Exec(facets_cc::FacetCountsSql(grouped), st.args.params());
  if (!result) return util::Fail(result.error());
  std::map<std::string, std::vector<GroupCount>> counts;
  for (const auto& row : *result) {
    counts[row[0].as<std::string>()].push_back(
        {row[1].is_null() ? "" : row[1].as<std::string>(), row[2].as<int64_t>()});
  }
  return facets_cc::FacetsOf(counts);
}

}  // namespace media::store
