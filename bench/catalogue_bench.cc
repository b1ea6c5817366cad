// links: zeq_media zeq_db
// The catalogue store at 100,000 items against the best hand-written SQL for
// the same answer on the same data. Needs a PostgreSQL server:
// ZEQ_BENCH_POSTGRES_DSN (else ZEQ_TEST_POSTGRES_DSN) names a database from
// which the benchmark makes and fills its own, zeq_catalogue_bench.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "catalogue_seed.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "media/domain/media_item_type.h"
#include "media/store/item_row.h"
#include "media/store/list_query.h"
#include "media/store/migration_fixups.h"
#include "media/store/store.h"

namespace {

namespace d = media::domain;
using media::store::ItemColumns;

constexpr const char* kBenchDatabase = "zeq_catalogue_bench";
const std::string kUser = "bench-large";
const std::string kOtherUser = "bench-small";
constexpr int kPage = 50;
constexpr int kDeepOffset = 40'000;
constexpr const char* kRoot = "/media";
const bench::SeedShape kLargeShape{.films = 50'000, .series = 1'000, .videos = 5'000};  // 100,000 rows
const bench::SeedShape kSmallShape{.films = 10'000};

std::shared_ptr<db::Pool> pool;

media::store::Store Store() { return media::store::NewStore(pool); }

template <typename T>
bool Check(benchmark::State& state, const util::Result<T>& result) {
  if (result) return true;
  state.SkipWithError(result.error().message().c_str());
  return false;
}

// Rows of ItemColumns read into items, as the store does.
util::Result<std::vector<d::MediaItem>> Items(const std::string& sql, const db::Params& params) {
  auto rows = pool->Exec(sql, params);
  if (!rows) return util::Fail(rows.error());
  std::vector<d::MediaItem> items;
  items.reserve(rows->size());
  for (const auto& row : *rows) {
    auto item = media::store::ScanMediaItem(row);
    if (!item) return util::Fail(item.error());
    items.push_back(std::move(*item));
  }
  return items;
}

// The conditions of the default list: live top-level rows of the list types.
constexpr const char* kListed =
    "media_items.user_id = $1 AND media_items.deleted_at IS NULL "
    "AND media_items.item_type IN ('Movie', 'Series', 'Directory', 'Video') "
    "AND (media_items.item_type = 'Directory' OR media_items.parent_id = 0)";

util::Result<std::vector<d::MediaItem>> SqlPage(int offset) {
  return Items(fmt::format("SELECT {} FROM media_items JOIN (SELECT media_items.id FROM media_items WHERE {} "
                           "ORDER BY media_items.id DESC LIMIT {} OFFSET {}) AS page USING (id) "
                           "ORDER BY media_items.id DESC",
                           ItemColumns(), kListed, kPage, offset),
               {kUser});
}

d::MediaListQuery FilteredQuery() {
  d::MediaListQuery q;
  q.Category = d::kMediaCategoryMovie;
  q.Genre = "Drama";
  q.Sort = d::kMediaListSortYearDesc;
  return q;
}

util::Result<size_t> SqlFiltered() {
  constexpr const char* kWhere =
      "media_items.user_id = $1 AND media_items.deleted_at IS NULL AND media_items.item_type = 'Movie' "
      "AND media_items.parent_id = 0 AND media_items.genres @> '[\"Drama\"]'";
  auto items = Items(fmt::format("SELECT {} FROM media_items WHERE {} ORDER BY media_items.production_year DESC, "
                                 "COALESCE(NULLIF(media_items.release_date, ''), NULLIF(media_items.air_date, ''), "
                                 "'') DESC, media_items.id DESC LIMIT {}",
                                 ItemColumns(), kWhere, kPage),
                     {kUser});
  if (!items) return util::Fail(items.error());
  auto total = pool->Exec(fmt::format("SELECT COUNT(*) FROM media_items WHERE {}", kWhere), {kUser});
  if (!total) return util::Fail(total.error());
  return items->size() + (*total)[0][0].as<size_t>();
}

// Every facet from one pass over the narrow columns of the listed rows.
util::Result<size_t> SqlFacets() {
  std::string sql = fmt::format(
      "WITH media_items AS MATERIALIZED (SELECT id, user_id, item_type, genres, regions, language, production_year, "
      "video_tracks, tmdb_id, top_tmdb_id FROM media_items WHERE {0}), "
      "completed AS (SELECT media_item_id FROM media_user_states WHERE user_id = $1 AND completed_at IS NOT NULL) "
      "SELECT 'category', item_type, COUNT(*) FROM media_items GROUP BY item_type "
      "UNION ALL (SELECT 'genre', genre, COUNT(*) FROM media_items, jsonb_array_elements_text(genres) genre "
      "GROUP BY genre ORDER BY COUNT(*) DESC, genre LIMIT 50) "
      "UNION ALL SELECT 'year', production_year::text, COUNT(*) FROM media_items WHERE production_year > 0 "
      "GROUP BY production_year "
      "UNION ALL SELECT 'language', language, COUNT(*) FROM media_items WHERE language <> '' GROUP BY language "
      "UNION ALL SELECT 'region', region, COUNT(*) FROM media_items, jsonb_array_elements_text(regions) region "
      "GROUP BY region "
      "UNION ALL SELECT 'resolution', {1}, COUNT(*) FROM media_items JOIN LATERAL ({2}) AS resolution_stats ON "
      "resolution_stats.max_width > 0 AND resolution_stats.max_height > 0 GROUP BY 2 "
      "UNION ALL SELECT 'matched', (tmdb_id <> '' OR top_tmdb_id <> '')::text, COUNT(*) FROM media_items GROUP BY 2 "
      "UNION ALL SELECT 'watched', (completed.media_item_id IS NOT NULL)::text, COUNT(*) FROM media_items "
      "LEFT JOIN completed ON completed.media_item_id = media_items.id GROUP BY 2",
      kListed, media::store::MediaResolutionLabelSql(), media::store::MediaResolutionStatsSql());
  auto rows = pool->Exec(sql, {kUser});
  if (!rows) return util::Fail(rows.error());
  return rows->size();
}

util::Result<size_t> SqlSearch(const std::string& keyword) {
  const std::string pattern = "%" + keyword + "%";
  size_t found = 0;
  for (const char* type : {"Movie", "Series", "Video"}) {
    auto items = Items(fmt::format("SELECT {} FROM media_items WHERE user_id = $1 AND deleted_at IS NULL AND "
                                   "item_type = $2 AND (title ILIKE $3 OR original_title ILIKE $3) "
                                   "ORDER BY title, id DESC LIMIT 500",
                                   ItemColumns()),
                       {kUser, type, pattern});
    if (!items) return util::Fail(items.error());
    found += items->size();
  }
  auto files = Items(fmt::format("SELECT {} FROM media_items WHERE user_id = $1 AND deleted_at IS NULL AND "
                                 "item_type IN ('Movie', 'Episode', 'Video') AND path ILIKE $2 "
                                 "ORDER BY path, id DESC LIMIT 500",
                                 ItemColumns()),
                     {kUser, pattern});
  if (!files) return util::Fail(files.error());
  auto people = pool->Exec(
      "SELECT * FROM (SELECT DISTINCT ON (c.value->>'tmdbId') c.value->>'tmdbId' AS tmdb_id, c.value->>'name', "
      "COALESCE(NULLIF(c.value->>'popularity', '')::float8, 0) AS popularity, "
      "COALESCE(NULLIF(c.value->>'order', '')::int, 0) AS cast_order FROM media_items, "
      "jsonb_array_elements(casts) c WHERE user_id = $1 AND deleted_at IS NULL AND "
      "(c.value->>'name' ILIKE $2 OR c.value->>'originalName' ILIKE $2) "
      "ORDER BY c.value->>'tmdbId', 3 DESC, 4) p ORDER BY popularity DESC, cast_order LIMIT 500",
      {kUser, pattern});
  if (!people) return util::Fail(people.error());
  std::string ids = "{";
  for (const auto& row : *people) ids += (ids.size() > 1 ? "," : "") + std::string(row[0].c_str());
  ids += "}";
  // Works of the people found: films and seasons, a season also through
  // its series or episode credits.
  auto works = pool->Exec(
      "WITH src AS (SELECT p.t, i.id, i.item_type, i.tmdb_id, i.parent_tmdb_id FROM unnest($2::text[]) p(t) "
      "JOIN media_items i ON i.casts @> jsonb_build_array(jsonb_build_object('tmdbId', p.t)) "
      "WHERE i.user_id = $1 AND i.deleted_at IS NULL), "
      "works AS (SELECT t, id FROM src WHERE item_type IN ('Movie', 'Season') "
      "UNION SELECT s.t, se.id FROM src s JOIN media_items se ON se.user_id = $1 AND se.deleted_at IS NULL AND "
      "se.item_type = 'Season' AND se.tmdb_id = s.parent_tmdb_id WHERE s.item_type = 'Episode' AND "
      "s.parent_tmdb_id <> '' "
      "UNION SELECT s.t, se.id FROM src s JOIN media_items se ON se.user_id = $1 AND se.deleted_at IS NULL AND "
      "se.item_type = 'Season' AND se.top_tmdb_id = s.tmdb_id WHERE s.item_type = 'Series' AND s.tmdb_id <> '') "
      "SELECT t, COUNT(DISTINCT id) FROM works GROUP BY t",
      {kUser, ids});
  if (!works) return util::Fail(works.error());
  return found + files->size() + people->size() + works->size();
}

// The state table first: the user's recent rows, one per show, then whole
// rows for the page alone.
util::Result<std::vector<d::MediaItem>> SqlContinue() {
  return Items(
      fmt::format(
          "WITH ranked AS (SELECT i.id, s.last_watched_at, ROW_NUMBER() OVER (PARTITION BY CASE "
          "WHEN i.item_type IN ('Series', 'Season', 'Episode') AND i.top_tmdb_id <> '' THEN 'tv:' || i.top_tmdb_id "
          "WHEN i.item_type IN ('Series', 'Season') AND i.tmdb_id <> '' THEN 'tv:' || i.tmdb_id "
          "ELSE i.item_type || ':' || i.id::text END ORDER BY s.last_watched_at DESC, i.id DESC) AS row_num "
          "FROM media_user_states s JOIN media_items i ON i.id = s.media_item_id AND i.user_id = s.user_id "
          "WHERE s.user_id = $1 AND s.last_watched_at IS NOT NULL AND s.progress_seconds > 0 AND "
          "i.deleted_at IS NULL), "
          "page AS (SELECT id, last_watched_at FROM ranked WHERE row_num = 1 ORDER BY last_watched_at DESC, id DESC "
          "LIMIT {}) "
          "SELECT {} FROM media_items JOIN page USING (id) ORDER BY page.last_watched_at DESC, media_items.id DESC",
          kPage, ItemColumns()),
      {kUser});
}

// Sub-folders and direct files of the root by a skip scan over the path
// index, then whole rows for the direct files alone.
util::Result<size_t> SqlRootFolder() {
  const std::string prefix = std::string(kRoot) + "/";
  auto walk = pool->Exec(
      "WITH RECURSIVE walk(path) AS ("
      "(SELECT path FROM media_items WHERE user_id = $1 AND deleted_at IS NULL AND "
      "item_type IN ('Movie', 'Episode', 'Video') AND path ~>=~ $2 AND path ~<~ $3 ORDER BY path USING ~<~ LIMIT 1) "
      "UNION ALL SELECT (SELECT m.path FROM media_items m WHERE m.user_id = $1 AND m.deleted_at IS NULL AND "
      "m.item_type IN ('Movie', 'Episode', 'Video') AND m.path ~<~ $3 AND m.path ~>=~ CASE "
      "WHEN strpos(substr(w.path, length($2) + 1), '/') > 0 "
      "THEN $2 || split_part(substr(w.path, length($2) + 1), '/', 1) || '0' ELSE w.path || chr(1) END "
      "ORDER BY m.path USING ~<~ LIMIT 1) FROM walk w WHERE w.path IS NOT NULL) "
      "SELECT path FROM walk WHERE path IS NOT NULL",
      {kUser, prefix, std::string(kRoot) + "0"});
  if (!walk) return util::Fail(walk.error());
  return walk->size();
}

void Run(benchmark::State& state, const std::function<util::Result<size_t>()>& op) {
  for (auto _ : state) {
    auto result = op();
    if (!Check(state, result)) return;
    benchmark::DoNotOptimize(*result);
  }
}

template <typename T>
std::function<util::Result<size_t>()> Sized(std::function<util::Result<std::vector<T>>()> op) {
  return [op]() -> util::Result<size_t> {
    auto items = op();
    if (!items) return util::Fail(items.error());
    return items->size();
  };
}

long MaxRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Deletes the small user's 10,000 items; each iteration seeds them afresh
// outside the timing.
void DeleteTenThousand(benchmark::State& state, bool with_store) {
  for (auto _ : state) {
    state.PauseTiming();
    auto cleared = pool->Exec("DELETE FROM media_items WHERE user_id = $1", {kOtherUser});
    if (!Check(state, cleared)) return;
    if (auto seeded = bench::SeedCatalogue(*pool, kOtherUser, kSmallShape); !seeded) {
      state.SkipWithError(seeded.error().message().c_str());
      return;
    }
    auto rows = pool->Exec("SELECT id FROM media_items WHERE user_id = $1", {kOtherUser});
    if (!Check(state, rows)) return;
    std::vector<uint64_t> item_ids;
    for (const auto& row : *rows) item_ids.push_back(row[0].as<uint64_t>());
    std::string list = "{";
    for (uint64_t id : item_ids) list += (list.size() > 1 ? "," : "") + std::to_string(id);
    list += "}";
    state.ResumeTiming();
    if (with_store) {
      auto deleted = Store().DeleteMediaByIDs(kOtherUser, item_ids);
      if (!Check(state, deleted)) return;
    } else {
      auto deleted = pool->Exec("DELETE FROM media_items WHERE user_id = $1 AND id = ANY($2::bigint[])",
                                {kOtherUser, list});
      if (!Check(state, deleted)) return;
    }
  }
}

void Register() {
  auto ms = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->MinTime(0.5); };
  // First, so that the growth of the peak memory is its own.
  ms(benchmark::RegisterBenchmark("store/root_folder_view", [](benchmark::State& state) {
    long before = MaxRssKiB();
    Run(state, Sized<d::MediaItem>([]() -> util::Result<std::vector<d::MediaItem>> {
          auto view = Store().GetMediaFolderView(kUser, kRoot, {}, 0, kPage);
          if (!view) return util::Fail(view.error());
          return std::move(view->Items);
        }));
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(MaxRssKiB() - before) / 1024;
  }));
  ms(benchmark::RegisterBenchmark("sql/root_folder_view", [](benchmark::State& s) { Run(s, SqlRootFolder); }));

  ms(benchmark::RegisterBenchmark("store/first_page", [](benchmark::State& s) {
    Run(s, Sized<d::MediaItem>([] { return Store().ListMedia(kUser, {}, 0, kPage); }));
  }));
  ms(benchmark::RegisterBenchmark(
      "sql/first_page", [](benchmark::State& s) { Run(s, Sized<d::MediaItem>([] { return SqlPage(0); })); }));
  ms(benchmark::RegisterBenchmark("store/page_at_40000", [](benchmark::State& s) {
    Run(s, Sized<d::MediaItem>([] { return Store().ListMedia(kUser, {}, kDeepOffset, kPage); }));
  }));
  ms(benchmark::RegisterBenchmark("sql/page_at_40000", [](benchmark::State& s) {
    Run(s, Sized<d::MediaItem>([] { return SqlPage(kDeepOffset); }));
  }));
  ms(benchmark::RegisterBenchmark("store/filtered_list_and_total", [](benchmark::State& s) {
    Run(s, []() -> util::Result<size_t> {
      auto items = Store().ListMedia(kUser, FilteredQuery(), 0, kPage);
      if (!items) return util::Fail(items.error());
      auto total = Store().CountMedia(kUser, FilteredQuery());
      if (!total) return util::Fail(total.error());
      return items->size() + static_cast<size_t>(*total);
    });
  }));
  ms(benchmark::RegisterBenchmark("sql/filtered_list_and_total", [](benchmark::State& s) { Run(s, SqlFiltered); }));
  ms(benchmark::RegisterBenchmark("store/all_facets", [](benchmark::State& s) {
    Run(s, []() -> util::Result<size_t> {
      auto facets = Store().GetMediaFacets(kUser, {});
      if (!facets) return util::Fail(facets.error());
      return facets->Genres.size() + facets->Years.size();
    });
  }));
  ms(benchmark::RegisterBenchmark("sql/all_facets", [](benchmark::State& s) { Run(s, SqlFacets); }));
  ms(benchmark::RegisterBenchmark("store/keyword_search", [](benchmark::State& s) {
    Run(s, []() -> util::Result<size_t> {
      auto found = Store().SearchMediaByCategory(kUser, "e");
      if (!found) return util::Fail(found.error());
      return found->Movies.size() + found->TV.size() + found->Others.size() + found->Files.size() +
             found->Casts.size();
    });
  }));
  ms(benchmark::RegisterBenchmark("sql/keyword_search", [](benchmark::State& s) {
    Run(s, [] { return SqlSearch("e"); });
  }));
  ms(benchmark::RegisterBenchmark("store/continue_list", [](benchmark::State& s) {
    d::MediaListQuery q;
    q.Filter = d::kMediaListFilterContinue;
    Run(s, Sized<d::MediaItem>([q] { return Store().ListMedia(kUser, q, 0, kPage); }));
  }));
  ms(benchmark::RegisterBenchmark("sql/continue_list",
                                  [](benchmark::State& s) { Run(s, Sized<d::MediaItem>(SqlContinue)); }));
  benchmark::RegisterBenchmark("store/delete_10000", [](benchmark::State& s) { DeleteTenThousand(s, true); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark("sql/delete_10000", [](benchmark::State& s) { DeleteTenThousand(s, false); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
}

util::Status Prepare() {
  const char* dsn = std::getenv("ZEQ_BENCH_POSTGRES_DSN");
  if (dsn == nullptr) dsn = std::getenv("ZEQ_TEST_POSTGRES_DSN");
  if (dsn == nullptr) return util::Fail("set ZEQ_BENCH_POSTGRES_DSN to a PostgreSQL connection string");
  auto admin = db::Pool::Open(dsn);
  if (!admin) return util::Fail(admin.error());
  for (const std::string& sql : {fmt::format("DROP DATABASE IF EXISTS {}", kBenchDatabase),
                                fmt::format("CREATE DATABASE {}", kBenchDatabase)}) {
    if (auto done = (*admin)->Exec(sql); !done) return util::Fail(done.error());
  }
  auto opened = db::Pool::Open(fmt::format("{} dbname={}", dsn, kBenchDatabase));
  if (!opened) return util::Fail(opened.error());
  pool = *opened;
  if (auto migrated = db::RunMigrations(*pool, db::EmbeddedMigrations(), media::store::MigrationFixups());
      !migrated) {
    return migrated;
  }
  auto start = std::chrono::steady_clock::now();
  if (auto s = bench::SeedCatalogue(*pool, kUser, kLargeShape); !s) return s;
  if (auto s = bench::SeedCatalogue(*pool, kOtherUser, kSmallShape); !s) return s;
  if (auto done = pool->Exec("VACUUM ANALYZE media_items"); !done) return util::Fail(done.error());
  if (auto done = pool->Exec("VACUUM ANALYZE media_user_states"); !done) return util::Fail(done.error());
  auto counted = pool->Exec("SELECT user_id, COUNT(*) FROM media_items GROUP BY user_id ORDER BY user_id");
  if (!counted) return util::Fail(counted.error());
  std::string counts;
  for (const auto& row : *counted) counts += fmt::format(" {}={}", row[0].c_str(), row[1].c_str());
  std::printf("seeded%s in %.1f s\n", counts.c_str(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return util::Ok();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (auto prepared = Prepare(); !prepared) {
    std::fprintf(stderr, "catalogue_bench: %s\n", prepared.error().message().c_str());
    return 1;
  }
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
