/*
 * Builds synthetic media catalogues for benchmarks, with the rows computed by PostgreSQL from
 * counters instead of being sent by the client. OpenFreshBenchDatabase recreates and migrates a
 * database; the pool it returns can go to SeedCatalogue, which inserts the rows a SeedShape asks
 * for and ends with SeedWatchStates. That order matters: the tables must exist before the load,
 * and watch states are picked from the ids of rows already loaded. The functions keep no state
 * between calls and return the first error they meet.
 */
#pragma once

#include <fmt/format.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "db/migrations.h"
#include "db/pool.h"
#include "media/store/migration_fixups.h"
#include "util/error.h"

namespace bench {

// Watch state on about a tenth of the user's file-backed rows: most in
// progress, some completed, a few favourites.
inline util::Status SeedWatchStates(db::Pool& pool, const std::string& user_id) {
  // Only ids divisible by 10 pass, so id % 50 is 0, 10, 20, 30 or 40 and four in five get
  // progress. A CASE without ELSE yields NULL, which leaves the row not completed or not a
  // favourite. Id 210 gets 211 seconds of progress and is both completed and a favourite; id 40
  // gets 0 and neither.
  auto states = pool.Exec(
      "INSERT INTO media_user_states (created_at, updated_at, user_id, media_item_id, progress_seconds, "
      "last_watched_at, completed_at, favorite_at) "
      "SELECT now(), now(), user_id, id, CASE WHEN id % 50 < 40 THEN 1 + id % 3000 ELSE 0 END, "
      "now() - (id % 100000) * interval '1 second', CASE WHEN id % 30 = 0 THEN now() END, "
      "CASE WHEN id % 70 = 0 THEN now() END FROM media_items "
      "WHERE user_id = $1 AND item_type IN ('Movie', 'Episode', 'Video') AND id % 10 = 0",
      {user_id});
  if (!states) return util::Fail(states.error());
  return util::Ok();
}

// Fills a user's catalogue on the server side (generate_series), so that
// 100,000 rows take seconds: films, series with 4 seasons of 10 episodes,
// plain videos, genres, years, regions, cast, video tracks, and watch state
// on about a tenth of the file-backed rows. Paths lie under /media.
struct SeedShape {
  int films = 0;
  // Each one also yields 4 seasons and 40 episodes, so it counts for 45 rows.
  int series = 0;
  int videos = 0;
};

inline util::Status SeedCatalogue(db::Pool& pool, const std::string& user_id, const SeedShape& shape) {
  // Columns every seeded row shares; $1 is the user.
  constexpr const char* kGenres =
      "(ARRAY['Drama','Comedy','Action','Thriller','Romance','Horror','Crime','Documentary','Animation','Adventure',"
      "'Fantasy','Family','Mystery','Science Fiction','History','War','Music','Western','TV Movie'])";
  // Six values in the order of kColumns, from genres to video_tracks. They refer to g, so each
  // statement must name its main counter g; for seasons and episodes that is the series number,
  // which gives them their series' genres and year. SQL arrays start at 1, hence the 1 +. For g =
  // 45: Documentary and Action, KR, en, 1995, 4.5 and 1280x720.
  const std::string common =
      std::string("jsonb_build_array(") + kGenres + "[1 + g % 19], " + kGenres +
      "[1 + (g / 19) % 19]), jsonb_build_array((ARRAY['US','CN','JP','KR','FR','GB'])[1 + g % 6]), "
      "(ARRAY['en','zh','ja','ko','fr'])[1 + g % 5], 1950 + g % 75, (g % 100) / 10.0, "
      "jsonb_build_array(jsonb_build_object('index', 0, 'codec', 'h264', 'width', (ARRAY[1280,1920,3840])[1 + g % 3], "
      "'height', (ARRAY[720,1080,2160])[1 + g % 3]))";
  // seed is pasted in as SQL and multiplied by 7, so a sum needs its own parentheses, as "(g + e)"
  // has. Film 1 credits Person 7, then Person 7926 (7 + 7919). As 7919 shares no factor with
  // 30000, the people within one row differ. people must be at least 1, because jsonb_agg over no
  // rows gives NULL.
  auto casts = [](const char* seed, int people) {
    return std::string(
               "(SELECT jsonb_agg(jsonb_build_object('tmdbId', p::text, 'name', 'Person ' || p, "
               "'originalName', 'Person ' || p, 'character', 'Role ' || k, 'popularity', (p % 1000) / 10.0, "
               "'order', k)) FROM (SELECT k, (") +
           seed + " * 7 + k * 7919) % 30000 AS p FROM generate_series(0, " + std::to_string(people - 1) + ") k) c)";
  };
  // The SELECT lists below match these columns by position, so a column added here needs a value
  // at the same place in all five.
  constexpr const char* kColumns =
      "INSERT INTO media_items (created_at, updated_at, user_id, item_type, title, original_title, path, tmdb_id, "
      "parent_tmdb_id, top_tmdb_id, season_number, episode_number, season_episode_count, release_date, poster, "
      "file_size, duration_seconds, genres, regions, language, production_year, vote_average, video_tracks, casts) ";
  // Ids tie the levels together: episode 3 of season 2 of series 1 is e1-2-3, with parent s1-2 and
  // top s1. Films get created_at values a minute apart, with film 1 the newest; the other kinds
  // use the plain now() of their statement.
  const std::string statements[] = {
      std::string(kColumns) +
          "SELECT now() - g * interval '1 minute', now(), $1, 'Movie', 'Film ' || md5(g::text), '', "
          "format('/media/movies/Film %s (%s)/Film %s.mkv', g, 1950 + g % 75, g), 'm' || g, '', '', 0, 0, 0, "
          "format('%s-01-01', 1950 + g % 75), format('https://image.tmdb.org/t/p/original/m%s.jpg', g), "
          "1000000000 + g, 5400, " +
          common + ", " + casts("g", 8) + " FROM generate_series(1, $2::int) g",
      std::string(kColumns) +
          "SELECT now(), now(), $1, 'Series', 'Show ' || md5('s' || g), '', '', 's' || g, '', '', 0, 0, 0, '', "
          "format('https://image.tmdb.org/t/p/original/s%s.jpg', g), 0, 0, " +
          common + ", " + casts("g", 8) + " FROM generate_series(1, $2::int) g",
      std::string(kColumns) +
          "SELECT now(), now(), $1, 'Season', 'Season ' || n, '', '', format('s%s-%s', g, n), 's' || g, 's' || g, "
          "n, 0, 10, '', '', 0, 0, " +
          common + ", '[]' FROM generate_series(1, $2::int) g, generate_series(1, 4) n",
      std::string(kColumns) +
          "SELECT now(), now(), $1, 'Episode', 'Episode ' || e, '', "
          "format('/media/tv/Show %s/Season %s/Show %s S%sE%s.mkv', g, n, g, n, e), format('e%s-%s-%s', g, n, e), "
          "format('s%s-%s', g, n), 's' || g, n, e, 0, '', '', 500000000 + g, 2700, " +
          common + ", " + casts("(g + e)", 2) +
          " FROM generate_series(1, $2::int) g, generate_series(1, 4) n, generate_series(1, 10) e",
      std::string(kColumns) +
          "SELECT now(), now(), $1, 'Video', 'Clip ' || md5('v' || g), '', format('/media/videos/Clip %s.mp4', g), "
          "'', '', '', 0, 0, 0, '', '', 1000000 + g, 60, " +
          common + ", '[]' FROM generate_series(1, $2::int) g",
  };
  // Parallel to statements. Seasons and episodes take the series count, because their own numbers
  // come from the extra generate_series in the SQL.
  const int counts[] = {shape.films, shape.series, shape.series, shape.series, shape.videos};
  for (size_t i = 0; i < std::size(statements); ++i) {
    if (counts[i] == 0) continue;
    if (auto done = pool.Exec(statements[i], {user_id, counts[i]}); !done) return util::Fail(done.error());
  }
  // Has to come last, since it selects from the rows inserted above.
  return SeedWatchStates(pool, user_id);
}

// A fresh, migrated database of that name on the server that
// ZEQ_BENCH_POSTGRES_DSN (else ZEQ_TEST_POSTGRES_DSN) names.
inline util::Result<std::shared_ptr<db::Pool>> OpenFreshBenchDatabase(const std::string& name) {
  const char* dsn = std::getenv("ZEQ_BENCH_POSTGRES_DSN");
  if (dsn == nullptr) dsn = std::getenv("ZEQ_TEST_POSTGRES_DSN");
  if (dsn == nullptr) return util::Fail("set ZEQ_BENCH_POSTGRES_DSN to a PostgreSQL connection string");
  auto admin = db::Pool::Open(dsn);
  if (!admin) return util::Fail(admin.error());
  // Whatever a database of this name held is lost. The name is not quoted, so it must be a plain
  // lower-case identifier to match the dbname used below.
  for (const std::string& sql :
       {fmt::format("DROP DATABASE IF EXISTS {}", name), fmt::format("CREATE DATABASE {}", name)}) {
    if (auto done = (*admin)->Exec(sql); !done) return util::Fail(done.error());
  }
  auto opened = db::Pool::Open(fmt::format("{} dbname={}", dsn, name));
  if (!opened) return util::Fail(opened.error());
  // Runs on the new database's pool, not on admin, which is connected to the database the DSN
  // names.
  if (auto migrated = db::RunMigrations(**opened, db::EmbeddedMigrations(), media::store::MigrationFixups());
      !migrated) {
    return util::Fail(migrated.error());
  }
  return *opened;
}

}  // namespace bench
