#include <fmt/format.h>

#include <iterator>
#include <map>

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

util::Result<MediaListFacets> Store::GetMediaFacets(const std::string& user_id, const MediaListQuery& query) {
  MediaListQuery q = query.Normalize();
  // One pass over the rows that every facet may count: the query with all
  // facet dimensions lifted. Each row carries whether it meets each
  // dimension of the query; a facet counts the rows meeting all the others.
  MediaListQuery lifted = q;
  lifted.Category = d::kMediaCategoryAll;
  lifted.Genre.clear();
  lifted.Year = 0;
  lifted.Language.clear();
  lifted.Region.clear();
  lifted.Resolution.clear();
  lifted.MatchStatus.clear();
  lifted.WatchStatus.clear();
  ListStatement st = BuildMediaListBaseQuery(user_id, lifted);
  MediaListFilterConditions filters = BuildMediaListFilterConditions(st.args, q);
  struct Dimension {
    std::string_view flag;
    const std::string* condition;
  };
  const Dimension dimensions[] = {
      {"in_category", &filters.category}, {"in_genre", &filters.genre},   {"in_year", &filters.year},
      {"in_language", &filters.language}, {"in_region", &filters.region}, {"in_resolution", &filters.resolution},
      {"in_match", &filters.match},       {"in_watch", &filters.watch},
  };
  std::string flags;
  for (const auto& dim : dimensions) {
    flags += fmt::format(", ({}) AS {}", dim.condition->empty() ? "TRUE" : *dim.condition, dim.flag);
  }
  // The rows meeting every dimension but the facet's own.
  auto others = [&](std::string_view own) {
    std::string sql;
    for (const auto& dim : dimensions) {
      if (dim.flag != own) sql += fmt::format("{}facet_rows.{}", sql.empty() ? "" : " AND ", dim.flag);
    }
    return sql;
  };
  std::string completed = st.args.Arg(user_id);
  st.joins += fmt::format(" LEFT JOIN LATERAL ({}) AS resolution_stats ON TRUE", MediaResolutionStatsSql());
  std::string rows = fmt::format(
      "facet_rows AS MATERIALIZED (SELECT media_items.item_type, media_items.genres, media_items.regions, "
      "media_items.language, media_items.production_year, CASE WHEN resolution_stats.max_width > 0 AND "
      "resolution_stats.max_height > 0 THEN {} END AS resolution, "
      "(media_items.tmdb_id <> '' OR media_items.top_tmdb_id <> '') AS matched, media_items.id IN (SELECT "
      "media_user_states.media_item_id FROM media_user_states WHERE media_user_states.user_id = {} AND "
      "media_user_states.completed_at IS NOT NULL) AS watched{}{})",
      MediaResolutionLabelSql(), completed, flags, st.TakeFrom());
  // Each facet: its name, value, count and place in its own order.
  auto facet = [&](std::string_view name, std::string_view value, std::string_view from, std::string_view where,
                   std::string_view order, std::string_view limit = "") {
    return fmt::format(
        "(SELECT '{0}' AS facet, {1} AS value, COUNT(*) AS count, ROW_NUMBER() OVER (ORDER BY {4}) AS place "
        "FROM facet_rows{2} WHERE {3} GROUP BY {1} ORDER BY {4}{5})",
        name, value, from, where, order, limit);
  };
  auto boolean = [](std::string_view column) {
    return fmt::format("CASE WHEN facet_rows.{} THEN 't' ELSE 'f' END", column);
  };
  const std::string genre_join =
      " JOIN LATERAL jsonb_array_elements_text(facet_rows.genres) AS genre(value) ON TRUE";
  const std::string region_join =
      " JOIN LATERAL jsonb_array_elements_text(facet_rows.regions) AS region(value) ON TRUE";
  const std::string branches[] = {
      facet("category", "facet_rows.item_type", "", others("in_category"), "facet_rows.item_type"),
      facet("genre", "genre.value", genre_join, others("in_genre"), "COUNT(*) DESC, genre.value ASC",
            fmt::format(" LIMIT {}", kGenreFacetLimit)),
      facet("year", "facet_rows.production_year::text", "", others("in_year") + " AND facet_rows.production_year > 0",
            "MIN(facet_rows.production_year) DESC"),
      facet("language", "facet_rows.language", "", others("in_language") + " AND facet_rows.language <> ''",
            "COUNT(*) DESC, facet_rows.language ASC"),
      facet("region", "region.value", region_join, others("in_region"), "COUNT(*) DESC, region.value ASC"),
      facet("resolution", "facet_rows.resolution", "",
            others("in_resolution") + " AND facet_rows.resolution IS NOT NULL",
            "COUNT(*) DESC, facet_rows.resolution ASC"),
      facet("match", boolean("matched"), "", others("in_match"), boolean("matched")),
      facet("watch", boolean("watched"), "", others("in_watch"), boolean("watched")),
  };
  std::string sql = "WITH " + rows + " SELECT facet, value, count FROM (";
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

}  // namespace media::store
