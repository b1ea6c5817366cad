#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "catalogue_seed.h"
#include "db/pool.h"
#include "util/error.h"

namespace bench {

// The size of one user's catalogue: folder items, plain videos (the first
// half of them inside the folder items), series (each with 1 to 4 seasons
// of 4 to 8 episodes) and films.
struct UserCatalogue {
  std::string user;
  int folders = 0;
  int videos = 0;
  int series = 0;
  int films = 0;
};

// Catalogues loaded as users' are: a scan adds films, series with their
// seasons and episodes, videos and folders as it meets them, so their ids
// interleave and every stretch of a list mixes them. The first user holds
// 100,000 items (56,500 films; 2,000 series with 5,000 seasons and 30,000
// episodes; 6,000 videos and 500 folder items), the second 10,000 of the
// same shape. Genres are the Chinese names of the metadata; a third of the
// series are dramas, so that a genre and a year select films and series
// alike. Films, series, seasons and episodes credit 10 people each from a
// pool of 30,000 with names of four Han characters; every item has an
// overview of about 400 characters; a tenth of the file-backed rows carry
// watch state.
inline const std::vector<UserCatalogue>& UserCatalogues() {
  static const std::vector<UserCatalogue> users = {
      {"bench", 500, 6000, 2000, 56500},
      {"bench-u2", 50, 600, 200, 5650},
  };
  return users;
}

namespace catalogue_http_seed {

// Helpers of the load, in the session's pg_temp.
inline const char* const kFunctions[] = {
    "CREATE TEMP TABLE bench_people AS SELECT p, "
    "(string_to_array('王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜', "
    "NULL))[1 + p % 40] || g[1 + (p / 40) % 60] || g[1 + (p / 2400) % 60] || g[1 + (p * 7) % 60] AS name "
    "FROM generate_series(0, 29999) p, (SELECT string_to_array('伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉"
    "兰萍红鹏飞志建国文辉力永健世广海山仁波宁福生龙元全胜学祥才发成康星光天达安岩中茂进林有坚和', NULL) g) chars",
    "ALTER TABLE bench_people ADD PRIMARY KEY (p)",
    // The credits of row n of kind k.
    "CREATE FUNCTION pg_temp.bench_casts(k int, n int) RETURNS jsonb LANGUAGE sql AS $$ "
    "SELECT jsonb_agg(jsonb_build_object('tmdbId', p.p::text, 'creditId', md5(k || '-' || n || '-' || c), "
    "'name', p.name, 'originalName', 'Person ' || p.p, 'character', 'Role ' || left(md5(n || '/' || c), 12), "
    "'gender', p.p % 3, 'knownForDepartment', 'Acting', "
    "'profileUrl', format('https://image.tmdb.org/t/p/original/%s.jpg', md5(p.p::text)), "
    "'popularity', (p.p % 1000) / 10.0, 'order', c) ORDER BY c) "
    "FROM generate_series(0, 9) c JOIN pg_temp.bench_people p ON p.p = (n::bigint * 7919 + k * 104729 + c * 3001) % "
    "30000 "
    "$$",
    "CREATE FUNCTION pg_temp.bench_overview(n int) RETURNS text LANGUAGE sql AS $$ "
    "SELECT 'A story told in many parts. ' || string_agg(md5(n || '.' || i), ' ') || ' 故事的结局。' "
    "FROM generate_series(1, 11) i $$",
    // Two different genres of seed g; with `drama`, every third seed is a
    // drama.
    "CREATE FUNCTION pg_temp.bench_genres(drama boolean, g int) RETURNS jsonb LANGUAGE sql AS $$ "
    "SELECT CASE WHEN drama AND g % 3 = 0 THEN jsonb_build_array(names[1], names[2 + g % 18]) "
    "ELSE jsonb_build_array(names[1 + g % 19], names[1 + (g % 19 + 1 + (g / 19) % 18) % 19]) END "
    "FROM (SELECT ARRAY['剧情','喜剧','动作','惊悚','爱情','恐怖','犯罪','纪录','动画','冒险','奇幻','家庭','悬疑',"
    "'科幻','历史','战争','音乐','西部','电视电影'] names) a $$",
    "CREATE FUNCTION pg_temp.bench_tracks(n int) RETURNS jsonb LANGUAGE sql AS $$ "
    "SELECT jsonb_build_array(jsonb_build_object('index', 0, 'codec', 'h264', 'width', "
    "(ARRAY[1280,1920,3840])[1 + n % 3], 'height', (ARRAY[720,1080,2160])[1 + n % 3], 'bitRate', 1000000 + n)) $$",
    // One row per item to load: its user, the point of the load at which
    // the scan adds it (0 to 1), kind, number, type, title, path, TMDB ids,
    // season and episode numbers, year, seed of its genres, credits.
    "CREATE TEMP TABLE bench_rows (u text, at float8, k int, n int, item_type text, title text, path text, "
    "tmdb_id text, parent_tmdb_id text, top_tmdb_id text, season int, episode int, year int, g int, casts jsonb)",
};

// The rows of one user's catalogue; $1 is the user. A series, its seasons
// and its episodes are added at one point of the load.
inline std::string RowsOf(const UserCatalogue& c) {
  return fmt::format(
      "INSERT INTO pg_temp.bench_rows "
      "SELECT $1, f::float8 / {0}, 1, f, 'Directory', 'Folder ' || f, '/media/folders/Folder ' || f, '', '', '', 0, "
      "0, 0, 0, '[]'::jsonb FROM generate_series(1, {0}) f "
      "UNION ALL SELECT $1, v::float8 / {1}, 2, v, 'Video', 'Clip ' || v, CASE WHEN v <= {1} / 2 "
      "THEN format('/media/folders/Folder %s/Clip %s.mp4', 1 + (v - 1) % {0}, v) "
      "ELSE format('/media/videos/Clip %s.mp4', v) END, '', '', '', 0, 0, 0, 0, '[]' FROM generate_series(1, {1}) v "
      "UNION ALL SELECT $1, s::float8 / {2}, 3, s, 'Series', 'Show ' || md5('s' || s), '', 's' || s, '', '', 0, 0, "
      "1990 + s % 35, s, pg_temp.bench_casts(3, s) FROM generate_series(1, {2}) s "
      "UNION ALL SELECT $1, s::float8 / {2}, 4, s * 10 + n, 'Season', 'Season ' || n, '', format('s%s-%s', s, n), "
      "'s' || s, 's' || s, n, 0, 1990 + s % 35, s, pg_temp.bench_casts(4, s * 10 + n) "
      "FROM generate_series(1, {2}) s, generate_series(1, 1 + (s / 3) % 4) n "
      "UNION ALL SELECT $1, s::float8 / {2}, 5, (s * 10 + n) * 100 + e, 'Episode', 'Episode ' || e, "
      "format('/media/tv/Show %s/Season %s/Show %s S%sE%s.mkv', s, n, s, n, e), format('e%s-%s-%s', s, n, e), "
      "format('s%s-%s', s, n), 's' || s, n, e, 1990 + s % 35, s, pg_temp.bench_casts(5, (s * 10 + n) * 100 + e) "
      "FROM generate_series(1, {2}) s, generate_series(1, 1 + (s / 3) % 4) n, generate_series(1, 4 + (s + n) % 5) e "
      "UNION ALL SELECT $1, m::float8 / {3}, 6, m, 'Movie', 'Film ' || md5(m::text), "
      "format('/media/movies/Film %s (%s)/Film %s.mkv', m, 1950 + m % 75, m), 'm' || m, '', '', 0, 0, "
      "1950 + m % 75, m, pg_temp.bench_casts(6, m) FROM generate_series(1, {3}) m",
      c.folders, c.videos, c.series, c.films);
}

// Every user's rows in the order of their load.
inline constexpr const char* kLoad =
    "INSERT INTO media_items (created_at, updated_at, user_id, item_type, title, original_title, overview, path, "
    "tmdb_id, parent_tmdb_id, top_tmdb_id, season_number, episode_number, season_episode_count, production_year, "
    "release_date, poster, backdrop, file_size, duration_seconds, genres, regions, language, vote_average, "
    "video_tracks, casts) "
    "SELECT now() - ((1 - at) * 100000 + k) * interval '1 second', now(), u, item_type, title, "
    "CASE WHEN item_type IN ('Movie', 'Series') THEN 'Original ' || title ELSE '' END, pg_temp.bench_overview(n), "
    "path, tmdb_id, parent_tmdb_id, top_tmdb_id, season, episode, CASE WHEN item_type = 'Season' THEN 8 + g % 5 "
    "ELSE 0 END, year, CASE WHEN year > 0 THEN format('%s-%s-01', year, lpad((1 + n % 12)::text, 2, '0')) ELSE '' "
    "END, CASE WHEN tmdb_id <> '' THEN format('https://image.tmdb.org/t/p/original/%s.jpg', tmdb_id) ELSE '' END, "
    "CASE WHEN tmdb_id <> '' THEN format('https://image.tmdb.org/t/p/original/%s-b.jpg', tmdb_id) ELSE '' END, "
    "CASE WHEN path LIKE '%.m%' THEN 100000000 + n ELSE 0 END, CASE WHEN path LIKE '%.m%' THEN 60 + n % 7200 ELSE 0 "
    "END, CASE WHEN tmdb_id <> '' THEN pg_temp.bench_genres(k IN (3, 4, 5), g) ELSE '[]' END, "
    "CASE WHEN tmdb_id <> '' THEN jsonb_build_array((ARRAY['US','CN','JP','KR','FR','GB'])[1 + g % 6]) ELSE '[]' "
    "END, CASE WHEN tmdb_id <> '' THEN (ARRAY['en','zh','ja','ko','fr'])[1 + g % 5] ELSE '' END, "
    "CASE WHEN tmdb_id <> '' THEN (g % 100) / 10.0 ELSE 0 END, "
    "CASE WHEN path LIKE '%.m%' THEN pg_temp.bench_tracks(n) ELSE '[]' END, casts "
    "FROM pg_temp.bench_rows ORDER BY at, u, k, n";

inline constexpr const char* kFolderItems =
    "UPDATE media_items v SET parent_id = d.id FROM media_items d WHERE v.user_id = d.user_id AND "
    "v.item_type = 'Video' AND d.item_type = 'Directory' AND v.path LIKE d.path || '/%'";

}  // namespace catalogue_http_seed

// Loads every user's catalogue into a fresh, migrated database through one
// session, then gathers the planner's statistics. No VACUUM runs, and
// autovacuum is off for the two tables, so that the pages stay as a load
// leaves them: none marked all-visible.
inline util::Status SeedUserCatalogues(db::Pool& pool) {
  for (const char* sql : {"ALTER TABLE media_items SET (autovacuum_enabled = off, toast.autovacuum_enabled = off)",
                          "ALTER TABLE media_user_states SET (autovacuum_enabled = off)"}) {
    if (auto done = pool.Exec(sql); !done) return util::Fail(done.error());
  }
  for (const char* sql : catalogue_http_seed::kFunctions) {
    if (auto done = pool.Exec(sql); !done) return util::Fail(done.error());
  }
  for (const UserCatalogue& c : UserCatalogues()) {
    if (auto done = pool.Exec(catalogue_http_seed::RowsOf(c), {c.user}); !done) return util::Fail(done.error());
  }
  for (const char* sql : {catalogue_http_seed::kLoad, catalogue_http_seed::kFolderItems}) {
    if (auto done = pool.Exec(sql); !done) return util::Fail(done.error());
  }
  for (const UserCatalogue& c : UserCatalogues()) {
    if (auto s = SeedWatchStates(pool, c.user); !s) return s;
  }
  for (const char* sql : {"ANALYZE media_items", "ANALYZE media_user_states"}) {
    if (auto done = pool.Exec(sql); !done) return util::Fail(done.error());
  }
  return util::Ok();
}

}  // namespace bench
