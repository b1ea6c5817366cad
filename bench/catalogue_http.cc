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
#include "catalogue_http_seed.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "media/domain/media_item_type.h"
#include "media/store/migration_fixups.h"

namespace {

constexpr const char* kDatabase = "zeq_catalogue_http_users";
const std::string kUser = bench::UserCatalogues().front().user;
constexpr int kPage = 50;
// Each read is asked this often before it is timed: past its fifth run a
// prepared statement may take a generic plan, on any connection of the
// service's pool that the read meets.
constexpr int kWarmUps = 14;
constexpr int kRounds = 15;
// Each read through the service answers within this much of its best SQL:
// the service's own work (the answer's encoding, HTTP) is a fifth of the
// SQL's and a little more.
constexpr double kLimitRatio = 1.2;
constexpr double kLimitSlackMs = 2;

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

// What the answer carries for the folder items and series of a page: the
// first four non-folder children of each folder item by title, with their
// states; the seasons of each series, read by the columns of their summary
// in season order, each with the number of its live episodes.
util::Result<size_t> BestDecorations(db::Pool& pool, const std::vector<media::domain::MediaItem>& page) {
  std::vector<uint64_t> folders;
  std::vector<std::string> series;
  for (const auto& item : page) {
    if (item.ItemType == media::domain::kMediaItemTypeDirectory) folders.push_back(item.ID);
    if (item.ItemType == media::domain::kMediaItemTypeSeries && !item.TmdbID.empty()) series.push_back(item.TmdbID);
  }
  size_t rows = 0;
  if (!folders.empty()) {
    std::string ids = "{";
    for (uint64_t id : folders) ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
    auto children = bench::ReadItems(
        pool,
        fmt::format("SELECT {}, {} FROM (SELECT id, parent_id, ROW_NUMBER() OVER (PARTITION BY parent_id "
                    "ORDER BY title, id) AS n FROM media_items WHERE user_id = $1 AND parent_id = ANY($2::bigint[]) "
                    "AND item_type <> 'Directory' AND deleted_at IS NULL AND gone_at IS NULL) AS child "
                    "JOIN media_items USING (id) LEFT JOIN media_user_states ON media_user_states.user_id = $1 AND "
                    "media_user_states.media_item_id = media_items.id WHERE child.n <= 4 "
                    "ORDER BY child.parent_id, child.n",
                    media::store::ItemColumns(), media::store::StateColumns()),
        {kUser, ids + "}"});
    if (!children) return util::Fail(children.error());
    rows += children->size();
  }
  if (!series.empty()) {
    auto seasons = pool.Exec(
        "SELECT s.top_tmdb_id, s.id, s.tmdb_id, s.title, s.original_title, s.air_date, s.production_year, "
        "s.season_number, s.season_episode_count, s.poster, s.backdrop, CASE WHEN s.tmdb_id = '' THEN 0 ELSE "
        "(SELECT COUNT(*) FROM media_items e WHERE e.user_id = $1 AND e.item_type = 'Episode' AND "
        "e.parent_tmdb_id = s.tmdb_id AND e.deleted_at IS NULL AND e.gone_at IS NULL) END "
        "FROM media_items s WHERE s.user_id = $1 AND s.item_type = 'Season' AND s.top_tmdb_id = ANY($2::text[]) "
        "AND s.deleted_at IS NULL AND s.gone_at IS NULL ORDER BY s.top_tmdb_id, CASE WHEN s.season_number >= 0 "
        "THEN 0 WHEN s.season_number = -2 THEN 1 WHEN s.season_number = -1 THEN 2 ELSE 3 END, s.season_number, "
        "s.production_year, s.id",
        {kUser, media::store::TextArrayLiteral(series)});
    if (!seasons) return util::Fail(seasons.error());
    rows += seasons->size();
  }
  return rows;
}

// A page of the listed rows with their state, its decorations, then the
// count of them all.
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
  auto decorations = BestDecorations(pool, *page);
  if (!decorations) return util::Fail(decorations.error());
  auto count = pool.Exec(fmt::format("SELECT COUNT(*) FROM media_items WHERE {}", where), {kUser});
  if (!count) return util::Fail(count.error());
  return page->size() + *decorations + (*count)[0][0].as<size_t>();
}

// Holds the newest `held` films as a scan holds the rows of files found
// gone, and shows every other row; the statistics are gathered again when
// a row changed.
util::Status HoldFilms(db::Pool& pool, int held) {
  auto marked = pool.Exec(
      "WITH wanted AS (SELECT id, id IN (SELECT id FROM media_items WHERE user_id = $1 AND item_type = 'Movie' "
      "ORDER BY id DESC LIMIT $2::int) AS held FROM media_items WHERE user_id = $1) "
      "UPDATE media_items SET gone_at = CASE WHEN wanted.held THEN now() END FROM wanted "
      "WHERE media_items.id = wanted.id AND (media_items.gone_at IS NOT NULL) <> wanted.held",
      {kUser, std::to_string(held)});
  if (!marked) return util::Fail(marked.error());
  if (marked->affected_rows() == 0) return util::Ok();
  if (auto done = pool.Exec("ANALYZE media_items"); !done) return util::Fail(done.error());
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
                       if (auto s = bench::SeedUserCatalogues(pool); !s) {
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
  auto shape = pool.Exec("SELECT user_id, item_type, COUNT(*) FROM media_items GROUP BY 1, 2 ORDER BY 1, 2");
  auto sizes = pool.Exec(
      "SELECT pg_size_pretty(pg_table_size('media_items')), "
      "pg_size_pretty(pg_total_relation_size(reltoastrelid)), current_setting('shared_buffers'), relallvisible, "
      "relpages FROM pg_class WHERE relname = 'media_items'");
  auto name = pool.Exec(
      "SELECT casts->0->>'name' FROM media_items WHERE user_id = $1 AND item_type = 'Movie' ORDER BY id LIMIT 1",
      {kUser});
  if (!shape || !sizes || !name || name->empty()) return std::fprintf(stderr, "catalogue not readable\n"), 1;
  std::string rows, user;
  for (const auto& r : *shape) {
    if (user != r[0].c_str()) {
      rows += fmt::format("{}{}:", user.empty() ? "" : ";", r[0].c_str());
      user = r[0].c_str();
    }
    rows += fmt::format(" {}={}", r[1].c_str(), r[2].c_str());
  }
  const auto& size = (*sizes)[0];
  std::printf("items of %s; table %s, toast %s, shared_buffers %s; all-visible pages %s of %s\n", rows.c_str(),
              size[0].c_str(), size[1].c_str(), size[2].c_str(), size[3].c_str(), size[4].c_str());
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
                                 " AND media_items.genres @> '[\"剧情\"]' AND media_items.production_year "
                                 "= 2010";
  const std::vector<Read> reads = {
      {"first page of 50, with total", "/media?limit=50", [&] { return BestPageAndTotal(pool, listed, 0); }},
      {"page at offset 40,000, with total", "/media?limit=50&offset=40000",
       [&] { return BestPageAndTotal(pool, listed, 40'000); }},
      {"genre and year, with total",
       "/media?limit=50&genre=" + httplib::detail::encode_query_param("剧情") + "&year=2010",
       [&] { return BestPageAndTotal(pool, genre_year, 0); }},
      {"facets", "/media/facets", [&] { return bench::BestFacets(pool, kUser); }},
      {"search, 4 Han characters", "/media/search?keyword=" + httplib::detail::encode_query_param(keyword),
       [&] { return bench::BestSearch(pool, kUser, keyword, true); }},
      {"folders at the root", "/media/folders?folderPath=%2Fmedia",
       [&] { return bench::BestFolderWalk(pool, kUser, "/media"); }},
      {"filter=continue", "/media?limit=50&filter=continue",
       [&] { return Size(bench::BestContinue(pool, kUser, kPage, true)); }},
  };
  // Request 1 of each read is its warm-up and its answer; requests 2 to 6
  // may still run custom plans of prepared statements; the timed ones come
  // after kWarmUps requests.
  std::map<std::string, std::vector<double>> service_ms, sql_ms, early_ms;
  std::map<std::string, size_t> body_bytes;
  for (int round = 0; round < kWarmUps + kRounds; ++round) {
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
      } else if (round < 6) {
        early_ms[read.name].push_back(s);
      } else if (round >= kWarmUps) {
        service_ms[read.name].push_back(s);
        sql_ms[read.name].push_back(q);
      }
    }
  }
  std::printf("keyword %s; medians of requests %d to %d of each read on one keep-alive connection\n\n", keyword.c_str(),
              kWarmUps + 1, kWarmUps + kRounds);
  std::printf(
      "| read | service ms | requests 2-6 ms | best SQL ms | ratio | limit ms | answer KB |\n"
      "|---|---|---|---|---|---|---|\n");
  int over = 0;
  for (const auto& read : reads) {
    double s = Median(service_ms[read.name]), q = Median(sql_ms[read.name]);
    double limit = kLimitRatio * q + kLimitSlackMs;
    over += s > limit;
    std::printf("| %s | %.1f | %.1f | %.1f | %.2f | %.1f%s | %.0f |\n", read.name.c_str(), s,
                Median(early_ms[read.name]), q, s / q, limit, s > limit ? " (over)" : "",
                body_bytes[read.name] / 1024.0);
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
