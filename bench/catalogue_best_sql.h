#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "db/pool.h"
#include "media/domain/media_item.h"
#include "media/store/item_row.h"
#include "media/store/list_query.h"
#include "util/error.h"

namespace bench {

// The best hand-written SQL for the catalogue's reads, which the store and
// the service are measured against: each returns the same rows as the read
// it stands for, with the size of its answer.

// Rows of ItemColumns (then any further columns) read into items, as the
// store does.
inline util::Result<std::vector<media::domain::MediaItem>> ReadItems(db::Pool& pool, const std::string& sql,
                                                                     const db::Params& params) {
  auto rows = pool.Exec(sql, params);
  if (!rows) return util::Fail(rows.error());
  std::vector<media::domain::MediaItem> items;
  items.reserve(rows->size());
  for (const auto& row : *rows) {
    auto item = media::store::ScanMediaItem(row);
    if (!item) return util::Fail(item.error());
    items.push_back(std::move(*item));
  }
  return items;
}

// The conditions of the default list, $1 the user: live top-level rows of
// the list types.
inline constexpr const char* kListedSql =
    "media_items.user_id = $1 AND media_items.deleted_at IS NULL AND media_items.gone_at IS NULL "
    "AND media_items.item_type IN ('Movie', 'Series', 'Directory', 'Video') "
    "AND (media_items.item_type = 'Directory' OR media_items.parent_id = 0)";

// Every facet from one pass over the facet index of the listed rows: one
// grouping set per facet, genres and regions grouped by the whole list and
// split afterwards.
inline util::Result<size_t> BestFacets(db::Pool& pool, const std::string& user) {
  std::string sql = fmt::format(
      "WITH grouped AS (SELECT CASE 0 WHEN GROUPING(item_type) THEN 'category' WHEN GROUPING(genres) THEN 'genre' "
      "WHEN GROUPING(production_year) THEN 'year' WHEN GROUPING(language) THEN 'language' "
      "WHEN GROUPING(regions) THEN 'region' WHEN GROUPING(resolution_label) THEN 'resolution' "
      "WHEN GROUPING(matched) THEN 'matched' ELSE 'watched' END AS facet, item_type, genres, production_year, "
      "language, regions, resolution_label, matched, watched, COUNT(*) AS n FROM (SELECT item_type, genres, "
      "production_year, language, regions, resolution_label, (tmdb_id <> '' OR top_tmdb_id <> '') AS matched, "
      "id IN (SELECT media_item_id FROM media_user_states WHERE user_id = $1 AND completed_at IS NOT NULL) "
      "AS watched FROM media_items WHERE {0}) AS listed GROUP BY GROUPING SETS ((item_type), (genres), "
      "(production_year), (language), (regions), (resolution_label), (matched), (watched))) "
      "SELECT facet, item_type, n FROM grouped WHERE facet = 'category' "
      "UNION ALL (SELECT 'genre', genre, SUM(n) FROM grouped, jsonb_array_elements_text(genres) genre "
      "WHERE facet = 'genre' GROUP BY genre ORDER BY SUM(n) DESC, genre LIMIT 50) "
      "UNION ALL SELECT facet, production_year::text, n FROM grouped WHERE facet = 'year' AND production_year > 0 "
      "UNION ALL SELECT facet, language, n FROM grouped WHERE facet = 'language' AND language <> '' "
      "UNION ALL SELECT 'region', region, SUM(n) FROM grouped, jsonb_array_elements_text(regions) region "
      "WHERE facet = 'region' GROUP BY region "
      "UNION ALL SELECT facet, resolution_label, n FROM grouped WHERE facet = 'resolution' AND "
      "resolution_label IS NOT NULL "
      "UNION ALL SELECT facet, matched::text, n FROM grouped WHERE facet = 'matched' "
      "UNION ALL SELECT facet, watched::text, n FROM grouped WHERE facet = 'watched'",
      kListedSql);
  auto rows = pool.Exec(sql, {user});
  if (!rows) return util::Fail(rows.error());
  return rows->size();
}

// The grouped keyword search: titles of each list type, file paths, people
// by name with the count of their works, and with `states` the state rows
// of the items found.
inline util::Result<size_t> BestSearch(db::Pool& pool, const std::string& user, const std::string& keyword,
                                       bool states) {
  const std::string pattern = "%" + keyword + "%";
  const std::string columns = media::store::ItemColumns();
  size_t found = 0;
  std::vector<uint64_t> ids;
  auto add = [&](const util::Result<std::vector<media::domain::MediaItem>>& items) -> util::Status {
    if (!items) return util::Fail(items.error());
    for (const auto& item : *items) ids.push_back(item.ID);
    found += items->size();
    return util::Ok();
  };
  for (const char* type : {"Movie", "Series", "Video"}) {
    if (auto s = add(ReadItems(
            pool,
            fmt::format("SELECT {} FROM media_items WHERE user_id = $1 AND deleted_at IS NULL AND gone_at IS NULL AND "
                        "item_type = $2 AND (title ILIKE $3 OR original_title ILIKE $3) "
                        "ORDER BY title, id DESC LIMIT 500",
                        columns),
            {user, type, pattern}));
        !s) {
      return util::Fail(s.error());
    }
  }
  if (auto s = add(ReadItems(
          pool,
          fmt::format("SELECT {} FROM media_items WHERE user_id = $1 AND deleted_at IS NULL AND gone_at IS NULL AND "
                      "item_type IN ('Movie', 'Episode', 'Video') AND path ILIKE $2 "
                      "ORDER BY path, id DESC LIMIT 500",
                      columns),
          {user, pattern}));
      !s) {
    return util::Fail(s.error());
  }
  auto people = pool.Exec(
      "SELECT * FROM (SELECT DISTINCT ON (c.value->>'tmdbId') c.value->>'tmdbId' AS tmdb_id, c.value->>'name', "
      "COALESCE(NULLIF(c.value->>'popularity', '')::float8, 0) AS popularity, "
      "COALESCE(NULLIF(c.value->>'order', '')::int, 0) AS cast_order FROM media_items, "
      "jsonb_array_elements(casts) c WHERE user_id = $1 AND deleted_at IS NULL AND gone_at IS NULL AND "
      "media_cast_names(casts) ILIKE $2 "
      "AND (c.value->>'name' ILIKE $2 OR c.value->>'originalName' ILIKE $2) "
      "ORDER BY c.value->>'tmdbId', 3 DESC, 4) p ORDER BY popularity DESC, cast_order LIMIT 500",
      {user, pattern});
  if (!people) return util::Fail(people.error());
  std::string people_ids = "{";
  for (const auto& row : *people) people_ids += (people_ids.size() > 1 ? "," : "") + std::string(row[0].c_str());
  people_ids += "}";
  // Works of the people found: films and seasons, a season also through
  // its series or episode credits.
  auto works = pool.Exec(
      "WITH src AS (SELECT p.t, i.id, i.item_type, i.tmdb_id, i.parent_tmdb_id FROM unnest($2::text[]) p(t) "
      "JOIN media_items i ON i.casts @> jsonb_build_array(jsonb_build_object('tmdbId', p.t)) "
      "WHERE i.user_id = $1 AND i.deleted_at IS NULL AND i.gone_at IS NULL), "
      "works AS (SELECT t, id FROM src WHERE item_type IN ('Movie', 'Season') "
      "UNION SELECT s.t, se.id FROM src s JOIN media_items se ON se.user_id = $1 AND se.deleted_at IS NULL AND "
      "se.gone_at IS NULL AND "
      "se.item_type = 'Season' AND se.tmdb_id = s.parent_tmdb_id WHERE s.item_type = 'Episode' AND "
      "s.parent_tmdb_id <> '' "
      "UNION SELECT s.t, se.id FROM src s JOIN media_items se ON se.user_id = $1 AND se.deleted_at IS NULL AND "
      "se.gone_at IS NULL AND "
      "se.item_type = 'Season' AND se.top_tmdb_id = s.tmdb_id WHERE s.item_type = 'Series' AND s.tmdb_id <> '') "
      "SELECT t, COUNT(DISTINCT id) FROM works GROUP BY t",
      {user, people_ids});
  if (!works) return util::Fail(works.error());
  if (states && !ids.empty()) {
    std::string list = "{";
    for (uint64_t id : ids) list += (list.size() > 1 ? "," : "") + std::to_string(id);
    auto rows = pool.Exec("SELECT " + media::store::StateColumns() +
                              " FROM media_user_states WHERE user_id = $1 AND media_item_id = ANY($2::bigint[])",
                          {user, list + "}"});
    if (!rows) return util::Fail(rows.error());
  }
  return found + people->size() + works->size();
}

// The continue list: the user's recent state rows first, each with the
// show key of its item found by primary key (OFFSET 0 keeps it a lookup),
// one row per show, then whole rows for the page alone; with `answer` also
// their state rows and the total of the list, as the route answers.
inline util::Result<std::vector<media::domain::MediaItem>> BestContinue(db::Pool& pool, const std::string& user,
                                                                        int page, bool answer) {
  const std::string tail =
      answer ? ", page.total, " + media::store::StateColumns() +
                   " FROM media_items JOIN page USING (id) JOIN media_user_states ON media_user_states.user_id = $1 "
                   "AND media_user_states.media_item_id = media_items.id"
             : " FROM media_items JOIN page USING (id)";
  return ReadItems(
      pool,
      fmt::format(
          "WITH ranked AS (SELECT i.id, s.last_watched_at, ROW_NUMBER() OVER (PARTITION BY CASE "
          "WHEN i.item_type IN ('Series', 'Season', 'Episode') AND i.top_tmdb_id <> '' THEN 'tv:' || i.top_tmdb_id "
          "WHEN i.item_type IN ('Series', 'Season') AND i.tmdb_id <> '' THEN 'tv:' || i.tmdb_id "
          "ELSE i.item_type || ':' || i.id::text END ORDER BY s.last_watched_at DESC, i.id DESC) AS row_num "
          "FROM media_user_states s CROSS JOIN LATERAL (SELECT id, item_type, tmdb_id, top_tmdb_id FROM media_items "
          "WHERE media_items.id = s.media_item_id AND media_items.user_id = s.user_id AND deleted_at IS NULL AND "
          "gone_at IS NULL "
          "OFFSET 0) AS i WHERE s.user_id = $1 AND s.last_watched_at IS NOT NULL AND s.progress_seconds > 0), "
          "page AS (SELECT id, last_watched_at{} FROM ranked WHERE row_num = 1 ORDER BY last_watched_at DESC, "
          "id DESC LIMIT {}) "
          "SELECT {}{} ORDER BY page.last_watched_at DESC, media_items.id DESC",
          answer ? ", COUNT(*) OVER () AS total" : "", page, media::store::ItemColumns(), tail),
      {user});
}

// Sub-folders and direct files of a folder by a skip scan over the path
// index, then whole rows for the direct files alone.
inline util::Result<size_t> BestFolderWalk(db::Pool& pool, const std::string& user, const std::string& folder) {
  const std::string prefix = folder + "/";
  auto walk = pool.Exec(
      "WITH RECURSIVE walk(path) AS ("
      "(SELECT path FROM media_items WHERE user_id = $1 AND deleted_at IS NULL AND gone_at IS NULL AND "
      "item_type IN ('Movie', 'Episode', 'Video') AND path ~>=~ $2 AND path ~<~ $3 ORDER BY path USING ~<~ LIMIT 1) "
      "UNION ALL SELECT (SELECT m.path FROM media_items m WHERE m.user_id = $1 AND m.deleted_at IS NULL AND m.gone_at "
      "IS NULL AND "
      "m.item_type IN ('Movie', 'Episode', 'Video') AND m.path ~<~ $3 AND m.path ~>=~ CASE "
      "WHEN strpos(substr(w.path, length($2) + 1), '/') > 0 "
      "THEN $2 || split_part(substr(w.path, length($2) + 1), '/', 1) || '0' ELSE w.path || chr(1) END "
      "ORDER BY m.path USING ~<~ LIMIT 1) FROM walk w WHERE w.path IS NOT NULL) "
      "SELECT path FROM walk WHERE path IS NOT NULL",
      {user, prefix, folder + "0"});
  if (!walk) return util::Fail(walk.error());
  std::string files = "{";
  for (const auto& row : *walk) {
    std::string path = row[0].c_str();
    if (path.find('/', prefix.size()) != std::string::npos) continue;
    files += (files.size() > 1 ? "," : "") + std::string("\"") + path + "\"";
  }
  if (files.size() == 1) return walk->size();
  auto items = ReadItems(
      pool,
      fmt::format("SELECT {} FROM media_items WHERE user_id = $1 AND deleted_at IS NULL AND gone_at IS NULL AND "
                  "path = ANY($2::text[])",
                  media::store::ItemColumns()),
      {user, files + "}"});
  if (!items) return util::Fail(items.error());
  return walk->size() + items->size();
}

}  // namespace bench
