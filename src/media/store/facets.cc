#include <fmt/format.h>

#include <iterator>
#include <map>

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

}  // namespace facets_cc
}  // namespace

util::Result<MediaListFacets> Store::GetMediaFacets(const std::string& user_id, const NormalizedMediaListQuery& q) {
  // Every facet dimension lifted, which leaves the query normalised.
  NormalizedMediaListQuery lifted = q;
  lifted.Category = facets_cc::d::kMediaCategoryAll;
  lifted.Genre.clear();
  lifted.Year = 0;
  lifted.Language.clear();
  lifted.Region.clear();
  lifted.Resolution.clear();
  lifted.MatchStatus.clear();
  lifted.WatchStatus.clear();
  ListStatement st = BuildMediaListBaseQuery(user_id, lifted);
  MediaListFilterConditions filters = BuildMediaListFilterConditions(st.args, q);
  const std::string watched = fmt::format(
      "media_items.id IN (SELECT media_user_states.media_item_id FROM media_user_states WHERE "
      "media_user_states.user_id = {} AND media_user_states.completed_at IS NOT NULL)",
      st.args.Arg(user_id));
  // Each dimension: its facet, the value that it counts and the query's own
  // filter of it.
  struct Dimension {
    std::string_view facet;
    std::string_view value;
    const std::string* condition;
  };
  const Dimension dimensions[] = {
      {"category", "media_items.item_type", &filters.category},
      {"genre", "media_items.genres", &filters.genre},
      {"year", "media_items.production_year", &filters.year},
      {"language", "media_items.language", &filters.language},
      {"region", "media_items.regions", &filters.region},
      {"resolution", "media_items.resolution_label", &filters.resolution},
      {"match", "(media_items.tmdb_id <> '' OR media_items.top_tmdb_id <> '')", &filters.match},
      {"watch", watched, &filters.watch},
  };
  // One pass over the rows that any facet may count (the query with every
  // facet dimension lifted), which the facet index holds for the plain
  // list. Each row carries its values and whether it meets each filter that
  // the query sets (OFFSET 0 has them evaluated once a row); one grouping
  // set per facet counts by its value the rows meeting every filter but its
  // own (ok_<facet>, NULL in the other sets; a facet that no other filter
  // narrows groups every row by its value alone). Genres and regions are
  // grouped by the whole list, which their facets split.
  std::string values, names, met, ok, ok_names, sets;
  for (const Dimension& dim : dimensions) {
    const char* sep = &dim == dimensions ? "" : ", ";
    values += fmt::format("{}{} AS {}_value", sep, dim.value, dim.facet);
    names += fmt::format("{}{}_value", sep, dim.facet);
    if (!dim.condition->empty()) met += fmt::format(", COALESCE({}, FALSE) AS in_{}", *dim.condition, dim.facet);
    std::string others;
    for (const Dimension& other : dimensions) {
      if (&other == &dim || other.condition->empty()) continue;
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
  std::string grouped = fmt::format(
      "grouped AS (SELECT {0}, {1}, COUNT(*) AS count FROM (SELECT flagged.*{2} FROM (SELECT {3}{4}{5} OFFSET 0) "
      "AS flagged) AS facet_rows GROUP BY GROUPING SETS ({6}))",
      names, ok_names, ok, values, met, st.TakeFrom(), sets);
  // Each facet: its name, value, count and place in its own order.
  auto facet = [](std::string_view name, std::string_view value, std::string_view from, std::string_view where,
                  std::string_view order, std::string_view limit = "") {
    return fmt::format(
        "(SELECT '{0}' AS facet, {1} AS value, SUM(grouped.count)::bigint AS count, "
        "ROW_NUMBER() OVER (ORDER BY {4}) AS place FROM grouped{2} WHERE grouped.ok_{0}{3} GROUP BY {1} "
        "ORDER BY {4}{5})",
        name, value, from, where, order, limit);
  };
  auto boolean = [](std::string_view column) {
    return fmt::format("CASE WHEN grouped.{} THEN 't' ELSE 'f' END", column);
  };
  const std::string branches[] = {
      facet("category", "grouped.category_value", "", "", "grouped.category_value"),
      facet("genre", "genre.value",
            " JOIN LATERAL jsonb_array_elements_text(grouped.genre_value) AS genre(value) ON TRUE", "",
            "SUM(grouped.count) DESC, genre.value ASC", fmt::format(" LIMIT {}", facets_cc::kGenreFacetLimit)),
      facet("year", "grouped.year_value::text", "", " AND grouped.year_value > 0", "MIN(grouped.year_value) DESC"),
      facet("language", "grouped.language_value", "", " AND grouped.language_value <> ''",
            "SUM(grouped.count) DESC, grouped.language_value ASC"),
      facet("region", "region.value",
            " JOIN LATERAL jsonb_array_elements_text(grouped.region_value) AS region(value) ON TRUE", "",
            "SUM(grouped.count) DESC, region.value ASC"),
      facet("resolution", "grouped.resolution_value", "", " AND grouped.resolution_value IS NOT NULL",
            "SUM(grouped.count) DESC, grouped.resolution_value ASC"),
      facet("match", boolean("match_value"), "", "", boolean("match_value")),
      facet("watch", boolean("watch_value"), "", "", boolean("watch_value")),
  };
  std::string sql = "WITH " + grouped + " SELECT facet, value, count FROM (";
  for (size_t i = 0; i < std::size(branches); ++i) sql += (i ? " UNION ALL " : "") + branches[i];
  sql += ") AS facets ORDER BY facet, place";
  auto result = Exec(sql, st.args.params());
  if (!result) return util::Fail(result.error());
  std::map<std::string, std::vector<GroupCount>> counts;
  for (const auto& row : *result) {
    counts[row[0].as<std::string>()].push_back(
        {row[1].is_null() ? "" : row[1].as<std::string>(), row[2].as<int64_t>()});
  }

  MediaListFacets f;
  f.Categories = facets_cc::CategoryFacets(counts["category"]);
  f.Genres = facets_cc::TextFacets<facets_cc::d::MediaGenreFacet>(counts["genre"]);
  for (const auto& r : counts["year"]) f.Years.push_back({std::stoll(r.value), r.count});
  f.Languages = facets_cc::TextFacets<facets_cc::d::MediaLanguageFacet>(counts["language"]);
  f.Regions = facets_cc::TextFacets<facets_cc::d::MediaRegionFacet>(counts["region"]);
  f.Resolutions = facets_cc::TextFacets<facets_cc::d::MediaResolutionFacet>(counts["resolution"]);
  f.MatchStatus = facets_cc::BooleanFacets<facets_cc::d::MediaMatchStatusFacet>(
      counts["match"], facets_cc::d::kMediaMatchStatusMatched, facets_cc::d::kMediaMatchStatusUnmatched);
  f.WatchStatus = facets_cc::BooleanFacets<facets_cc::d::MediaWatchStatusFacet>(
      counts["watch"], facets_cc::d::kMediaWatchStatusWatched, facets_cc::d::kMediaWatchStatusUnwatched);
  return domain::SortMediaListFacets(std::move(f));
}

}  // namespace media::store
