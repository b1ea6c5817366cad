// The catalogue's reads through the service at the size of a large real
// library, each against the best SQL for the same answer in the same run.
// Run by bench/catalogue_http, which documents its options.
#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/service_process.h"
#include "catalogue_best_sql.h"
#include "catalogue_seed.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "media/store/migration_fixups.h"

namespace {

constexpr const char* kDatabase = "zeq_catalogue_http";
const std::string kUser = "bench";
constexpr int kPage = 50;
constexpr int kRounds = 15;
// Each read through the service answers within this much of its best SQL:
// the service's own work (the answer's encoding, HTTP) is a fifth of the
// SQL's and a little more.
constexpr double kLimitRatio = 1.2;
constexpr double kLimitSlackMs = 2;

// One user's library: 60,000 films; 1,000 series with 2,500 seasons and
// 30,000 episodes; 3,000 loose videos and 3,000 more in 500 folder items.
// Films and episodes credit 10 people each from a pool of 30,000 with
// names of four Han characters; every item has an overview of about 400
// characters. Films are scanned last, so they are the newest rows. A tenth
// of the file-backed rows carry watch state.
const char* const kSeed[] = {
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
    "CREATE FUNCTION pg_temp.bench_genres(n int) RETURNS jsonb LANGUAGE sql AS $$ "
    "SELECT jsonb_build_array(g[1 + n % 19], g[1 + (n / 19) % 19]) FROM (SELECT ARRAY['Drama','Comedy','Action',"
    "'Thriller','Romance','Horror','Crime','Documentary','Animation','Adventure','Fantasy','Family','Mystery',"
    "'Science Fiction','History','War','Music','Western','TV Movie'] g) a $$",
    "CREATE FUNCTION pg_temp.bench_tracks(n int) RETURNS jsonb LANGUAGE sql AS $$ "
    "SELECT jsonb_build_array(jsonb_build_object('index', 0, 'codec', 'h264', 'width', "
    "(ARRAY[1280,1920,3840])[1 + n % 3], 'height', (ARRAY[720,1080,2160])[1 + n % 3], 'bitRate', 1000000 + n)) $$",
    // Columns: type, title, path, tmdb ids, season and episode numbers,
    // year, credits; the rest follow from n.
    "CREATE TEMP TABLE bench_rows AS "
    "SELECT 1 AS k, 0 AS ord, f AS n, 'Directory' AS item_type, 'Folder ' || f AS title, "
    "'/media/folders/Folder ' || f AS path, '' AS tmdb_id, '' AS parent_tmdb_id, '' AS top_tmdb_id, 0 AS season, "
    "0 AS episode, 0 AS year, '[]'::jsonb AS casts FROM generate_series(1, 500) f "
    "UNION ALL SELECT 2, 1, v, 'Video', 'Clip ' || v, CASE WHEN v <= 3000 "
    "THEN format('/media/folders/Folder %s/Clip %s.mp4', 1 + (v - 1) % 500, v) "
    "ELSE format('/media/videos/Clip %s.mp4', v) END, '', '', '', 0, 0, 0, '[]' FROM generate_series(1, 6000) v "
    "UNION ALL SELECT 3, 2, s, 'Series', 'Show ' || md5('s' || s), '', 's' || s, '', '', 0, 0, 1990 + s % 35, '[]' "
    "FROM generate_series(1, 1000) s "
    "UNION ALL SELECT 4, 2, s * 10 + n, 'Season', 'Season ' || n, '', format('s%s-%s', s, n), 's' || s, 's' || s, n, "
    "0, 1990 + s % 35, '[]' FROM generate_series(1, 1000) s, generate_series(1, 2 + s % 2) n "
    "UNION ALL SELECT 5, 2, (s * 10 + n) * 100 + e, 'Episode', 'Episode ' || e, "
    "format('/media/tv/Show %s/Season %s/Show %s S%sE%s.mkv', s, n, s, n, e), format('e%s-%s-%s', s, n, e), "
    "format('s%s-%s', s, n), 's' || s, n, e, 1990 + s % 35, pg_temp.bench_casts(5, (s * 10 + n) * 100 + e) "
    "FROM generate_series(1, 1000) s, generate_series(1, 2 + s % 2) n, generate_series(1, 12) e "
    "UNION ALL SELECT 6, 3, m, 'Movie', 'Film ' || md5(m::text), format('/media/movies/Film %s (%s)/Film %s.mkv', m, "
    "1950 + m % 75, m), 'm' || m, '', '', 0, 0, 1950 + m % 75, pg_temp.bench_casts(6, m) "
    "FROM generate_series(1, 60000) m",
    "INSERT INTO media_items (created_at, updated_at, user_id, item_type, title, original_title, overview, path, "
    "tmdb_id, parent_tmdb_id, top_tmdb_id, season_number, episode_number, season_episode_count, production_year, "
    "release_date, poster, backdrop, file_size, duration_seconds, genres, regions, language, vote_average, "
    "video_tracks, casts) "
    "SELECT now() - (k * 100000 + n) * interval '1 second', now(), $1, item_type, title, "
    "CASE WHEN item_type IN ('Movie', 'Series') THEN 'Original ' || title ELSE '' END, pg_temp.bench_overview(n), "
    "path, tmdb_id, parent_tmdb_id, top_tmdb_id, season, episode, CASE WHEN item_type = 'Season' THEN 12 ELSE 0 END, "
    "year, CASE WHEN year > 0 THEN format('%s-%s-01', year, lpad((1 + n % 12)::text, 2, '0')) ELSE '' END, "
    "CASE WHEN tmdb_id <> '' THEN format('https://image.tmdb.org/t/p/original/%s.jpg', tmdb_id) ELSE '' END, "
    "CASE WHEN tmdb_id <> '' THEN format('https://image.tmdb.org/t/p/original/%s-b.jpg', tmdb_id) ELSE '' END, "
    "CASE WHEN path LIKE '%.m%' THEN 100000000 + n ELSE 0 END, CASE WHEN path LIKE '%.m%' THEN 60 + n % 7200 ELSE 0 "
    "END, CASE WHEN tmdb_id <> '' THEN pg_temp.bench_genres(n) ELSE '[]' END, CASE WHEN tmdb_id <> '' THEN "
    "jsonb_build_array((ARRAY['US','CN','JP','KR','FR','GB'])[1 + n % 6]) ELSE '[]' END, CASE WHEN tmdb_id <> '' "
    "THEN (ARRAY['en','zh','ja','ko','fr'])[1 + n % 5] ELSE '' END, CASE WHEN tmdb_id <> '' THEN (n % 100) / 10.0 "
    "ELSE 0 END, CASE WHEN path LIKE '%.m%' THEN pg_temp.bench_tracks(n) ELSE '[]' END, casts "
    "FROM pg_temp.bench_rows ORDER BY ord, k, n",
    "UPDATE media_items v SET parent_id = d.id FROM media_items d WHERE v.user_id = $1 AND d.user_id = $1 AND "
    "v.item_type = 'Video' AND d.item_type = 'Directory' AND v.path LIKE d.path || '/%'",
};

util::Status Seed(db::Pool& pool) {
  for (const char* sql : kSeed) {
    bool with_user = std::string_view(sql).find("$1") != std::string_view::npos;
    auto done = with_user ? pool.Exec(sql, {kUser}) : pool.Exec(sql);
    if (!done) return util::Fail(done.error());
  }
  if (auto s = bench::SeedWatchStates(pool, kUser); !s) return s;
  for (const char* sql : {"VACUUM ANALYZE media_items", "VACUUM ANALYZE media_user_states"}) {
    if (auto done = pool.Exec(sql); !done) return util::Fail(done.error());
  }
  return util::Ok();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <typename F>
double TimeMs(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Read {
  std::string name;
  std::string target;  // path and query of the service's route
  std::function<util::Result<size_t>()> best;
};

template <typename T>
util::Result<size_t> Size(const util::Result<std::vector<T>>& r) {
  if (!r) return util::Fail(r.error());
  return r->size();
}

// A page of the listed rows with their state, then the count of them all.
util::Result<size_t> BestPageAndTotal(db::Pool& pool, std::string_view where, int offset) {
  auto page = bench::ReadItems(
      pool,
      fmt::format("SELECT {}, {} FROM media_items JOIN (SELECT media_items.id FROM media_items WHERE {} "
                  "ORDER BY media_items.id DESC LIMIT {} OFFSET {}) AS page USING (id) LEFT JOIN media_user_states "
                  "ON media_user_states.user_id = $1 AND media_user_states.media_item_id = media_items.id "
                  "ORDER BY media_items.id DESC",
                  media::store::ItemColumns(), media::store::StateColumns(), where, kPage, offset),
      {kUser});
  if (!page) return util::Fail(page.error());
  auto count = pool.Exec(fmt::format("SELECT COUNT(*) FROM media_items WHERE {}", where), {kUser});
  if (!count) return util::Fail(count.error());
  return page->size() + (*count)[0][0].as<size_t>();
}

// Holds the newest `held` films as a scan holds the rows of files found
// gone, and shows every other row.
util::Status HoldFilms(db::Pool& pool, int held) {
  auto marked = pool.Exec(
      "UPDATE media_items SET gone_at = CASE WHEN id IN (SELECT id FROM media_items WHERE user_id = $1 AND "
      "item_type = 'Movie' ORDER BY id DESC LIMIT $2::int) THEN now() END WHERE user_id = $1",
      {kUser, std::to_string(held)});
  if (!marked) return util::Fail(marked.error());
  if (auto done = pool.Exec("VACUUM ANALYZE media_items"); !done) return util::Fail(done.error());
  return util::Ok();
}

int Run(const std::string& dsn, bool reuse, const std::string& dump, int held) {
  auto admin = db::Pool::Open(dsn);
  if (!admin) return std::fprintf(stderr, "%s\n", admin.error().message().c_str()), 1;
  auto exists = (*admin)->Exec("SELECT 1 FROM pg_database WHERE datname = $1", {std::string(kDatabase)});
  if (!exists) return std::fprintf(stderr, "%s\n", exists.error().message().c_str()), 1;
  bool seed = !reuse || exists->empty();
  if (seed) {
    for (const std::string& sql :
         {fmt::format("DROP DATABASE IF EXISTS {}", kDatabase), fmt::format("CREATE DATABASE {}", kDatabase)}) {
      if (auto done = (*admin)->Exec(sql); !done)
        return std::fprintf(stderr, "%s\n", done.error().message().c_str()), 1;
    }
  }
  const std::string bench_dsn = fmt::format("{} dbname={}", dsn, kDatabase);
  // One session sending its statements unnamed, as a psql session would.
  auto opened = db::Pool::Open(bench_dsn, {.max_open = 1, .max_idle = 1, .prepared_statements = 0});
  if (!opened) return std::fprintf(stderr, "%s\n", opened.error().message().c_str()), 1;
  db::Pool& pool = **opened;
  if (auto migrated = db::RunMigrations(pool, db::EmbeddedMigrations(), media::store::MigrationFixups()); !migrated) {
    return std::fprintf(stderr, "%s\n", migrated.error().message().c_str()), 1;
  }
  if (seed) {
    double seconds = TimeMs([&] {
                       if (auto s = Seed(pool); !s) {
                         std::fprintf(stderr, "seed: %s\n", s.error().message().c_str());
                         std::exit(1);
                       }
                     }) /
                     1000;
    std::printf("seeded in %.1f s\n", seconds);
  }
  if (auto marked = HoldFilms(pool, held); !marked) {
    return std::fprintf(stderr, "hold: %s\n", marked.error().message().c_str()), 1;
  }
  std::printf("held: %d\n", held);
  auto shape =
      pool.Exec("SELECT item_type, COUNT(*) FROM media_items WHERE user_id = $1 GROUP BY 1 ORDER BY 1", {kUser});
  auto sizes = pool.Exec(
      "SELECT pg_size_pretty(pg_table_size('media_items')), "
      "pg_size_pretty(pg_total_relation_size(reltoastrelid)), current_setting('shared_buffers') FROM pg_class "
      "WHERE relname = 'media_items'");
  auto name = pool.Exec(
      "SELECT casts->0->>'name' FROM media_items WHERE user_id = $1 AND item_type = 'Movie' ORDER BY id LIMIT 1",
      {kUser});
  if (!shape || !sizes || !name || name->empty()) return std::fprintf(stderr, "catalogue not readable\n"), 1;
  std::string rows;
  for (const auto& r : *shape) rows += fmt::format(" {}={}", r[0].c_str(), r[1].c_str());
  std::printf("items:%s; table %s, toast %s, shared_buffers %s\n", rows.c_str(), (*sizes)[0][0].c_str(),
              (*sizes)[0][1].c_str(), (*sizes)[0][2].c_str());
  if (auto off = pool.Exec("SET jit = off"); !off) return 1;
  const std::string keyword = (*name)[0][0].c_str();

  const httplib::Headers identity{{"X-Wq-User-Id", kUser}, {"X-Wq-Device-Id", "bench"}};
  app::testing::ServiceProcess service({{"POSTGRES_DSN", bench_dsn}, {"TMDB_BASE_URL", "http://127.0.0.1:1"}});
  // The catalogue routes answer once the service has started its services.
  if (!service.WaitFor("/media?limit=1", 200, std::chrono::seconds(120), identity)) {
    return std::fprintf(stderr, "the service did not start:\n%s\n", service.Output().c_str()), 1;
  }
  httplib::Client client("127.0.0.1", service.port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_read_timeout(std::chrono::seconds(120));

  const std::string listed = bench::kListedSql;
  const std::string genre_year = listed +
                                 " AND media_items.genres @> '[\"Drama\"]' AND media_items.production_year "
                                 "= 2010";
  const std::vector<Read> reads = {
      {"first page of 50, with total", "/media?limit=50", [&] { return BestPageAndTotal(pool, listed, 0); }},
      {"page at offset 40,000, with total", "/media?limit=50&offset=40000",
       [&] { return BestPageAndTotal(pool, listed, 40'000); }},
      {"genre and year, with total", "/media?limit=50&genre=Drama&year=2010",
       [&] { return BestPageAndTotal(pool, genre_year, 0); }},
      {"facets", "/media/facets", [&] { return bench::BestFacets(pool, kUser); }},
      {"search, 4 Han characters", "/media/search?keyword=" + httplib::detail::encode_query_param(keyword),
       [&] { return bench::BestSearch(pool, kUser, keyword, true); }},
      {"folders at the root", "/media/folders?folderPath=%2Fmedia",
       [&] { return bench::BestFolderWalk(pool, kUser, "/media"); }},
      {"filter=continue", "/media?limit=50&filter=continue",
       [&] { return Size(bench::BestContinue(pool, kUser, kPage, true)); }},
  };
  std::map<std::string, std::vector<double>> service_ms, sql_ms;
  std::map<std::string, size_t> body_bytes;
  for (int round = 0; round <= kRounds; ++round) {  // round 0 warms up
    for (const auto& read : reads) {
      // The side that runs second finds the rows the first one read in the
      // cache, so the two take turns at going first.
      std::optional<httplib::Result> res;
      util::Result<size_t> best;
      double s = 0, q = 0;
      auto service_read = [&] { s = TimeMs([&] { res.emplace(client.Get(read.target, identity)); }); };
      auto best_read = [&] { q = TimeMs([&] { best = read.best(); }); };
      if (round % 2 == 0) {
        service_read(), best_read();
      } else {
        best_read(), service_read();
      }
      if (!*res || (*res)->status != 200) {
        std::fprintf(stderr, "%s: %s\n", read.target.c_str(), *res ? (*res)->body.substr(0, 300).c_str() : "no answer");
        return 1;
      }
      const std::string& body = (*res)->body;
      if (!best) return std::fprintf(stderr, "%s: %s\n", read.name.c_str(), best.error().message().c_str()), 1;
      if (round == 0) {
        body_bytes[read.name] = body.size();
        if (!dump.empty()) {
          std::string file = dump + "/" + std::to_string(&read - reads.data()) + ".json";
          std::ofstream(file, std::ios::binary) << body;
        }
        continue;
      }
      service_ms[read.name].push_back(s);
      sql_ms[read.name].push_back(q);
    }
  }
  std::printf("keyword %s; medians of %d after a warm-up\n\n", keyword.c_str(), kRounds);
  std::printf("| read | service ms | best SQL ms | ratio | limit ms | answer KB |\n|---|---|---|---|---|---|\n");
  int over = 0;
  for (const auto& read : reads) {
    double s = Median(service_ms[read.name]), q = Median(sql_ms[read.name]);
    double limit = kLimitRatio * q + kLimitSlackMs;
    over += s > limit;
    std::printf("| %s | %.1f | %.1f | %.2f | %.1f%s | %.0f |\n", read.name.c_str(), s, q, s / q, limit,
                s > limit ? " (over)" : "", body_bytes[read.name] / 1024.0);
  }
  std::printf("\n%d of %zu reads over their limit\n", over, reads.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dsn = std::getenv("ZEQ_TEST_POSTGRES_DSN");
  if (dsn == nullptr) {
    std::fprintf(stderr, "usage: ZEQ_TEST_POSTGRES_DSN=... catalogue_http [--reuse] [--dump DIR] [--held N]\n");
    return 2;
  }
  bool reuse = false;
  std::string dump;
  int held = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--reuse") reuse = true;
    if (arg == "--dump" && i + 1 < argc) dump = argv[++i];
    if (arg == "--held" && i + 1 < argc) held = std::atoi(argv[++i]);
  }
  return Run(dsn, reuse, dump, held);
}
