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

#include "catalogue_best_sql.h"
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

// Prepare drops and recreates this database on every run, so nothing kept in it survives. The name
// goes into the SQL unquoted and has to stay a plain lower-case identifier.
constexpr const char* kBenchDatabase = "zeq_catalogue_bench";
// The timed reads all ask for this user. The delete benchmarks touch only kOtherUser, so they
// leave the rows behind the reads unchanged.
const std::string kUser = "bench-large";
const std::string kOtherUser = "bench-small";
constexpr int kPage = 50;
// Has to stay below the number of listed rows; past the end, both sides would time an empty page.
constexpr int kDeepOffset = 40'000;
constexpr const char* kRoot = "/media";
const bench::SeedShape kLargeShape{.films = 50'000, .series = 1'000, .videos = 5'000};  // 100,000 rows
const bench::SeedShape kSmallShape{.films = 10'000};

// Null until Prepare opens it, and dereferenced unchecked by the benchmark bodies, so Prepare must
// succeed before any of them runs. Store and SQL share it, which gives both sides the same
// connection settings.
std::shared_ptr<db::Pool> pool;

media::store::Store Store() { return media::store::NewStore(pool); }

// False means the state is already marked as failed. SkipWithError does not leave the calling
// function, so the caller has to return at once.
template <typename T>
bool Check(benchmark::State& state, const util::Result<T>& result) {
  if (result) return true;
  state.SkipWithError(result.error().message().c_str());
  return false;
}

util::Result<std::vector<d::MediaItem>> Items(const std::string& sql, const db::Params& params) {
  return bench::ReadItems(*pool, sql, params);
}

// The inner query picks the ids of one page, so the full column list is read for at most kPage
// rows, even when 40,000 are skipped first. The outer ORDER BY is repeated because a join does not
// promise to keep the subquery's order.
util::Result<std::vector<d::MediaItem>> SqlPage(int offset) {
  return Items(fmt::format("SELECT {} FROM media_items JOIN (SELECT media_items.id FROM media_items WHERE {} "
                           "ORDER BY media_items.id DESC LIMIT {} OFFSET {}) AS page USING (id) "
                           "ORDER BY media_items.id DESC",
                           ItemColumns(), bench::kListedSql, kPage, offset),
               {kUser});
}

// SqlFiltered spells this filter and sort out a second time as SQL, so a change here needs the
// same change there.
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
  // NULLIF turns an empty date into NULL so that COALESCE moves on to the next one: release_date
  // '' with air_date '2010-05-01' sorts as '2010-05-01'. The final '' matters because PostgreSQL
  // puts NULL first in descending order, which would lift undated films to the top of their year.
  auto items = Items(fmt::format("SELECT {} FROM media_items WHERE {} ORDER BY media_items.production_year DESC, "
                                 "COALESCE(NULLIF(media_items.release_date, ''), NULLIF(media_items.air_date, ''), "
                                 "'') DESC, media_items.id DESC LIMIT {}",
                                 ItemColumns(), kWhere, kPage),
                     {kUser});
  if (!items) return util::Fail(items.error());
  auto total = pool->Exec(fmt::format("SELECT COUNT(*) FROM media_items WHERE {}", kWhere), {kUser});
  if (!total) return util::Fail(total.error());
  // Page size plus total, so 50 rows out of 1,200 give 1,250. The sum only gives Run one value
  // that depends on both statements.
  return items->size() + (*total)[0][0].as<size_t>();
}

// The whole of op is timed, including the building and freeing of its rows. The number it returns
// is only kept from being optimised away; it is not compared between the store and SQL sides.
void Run(benchmark::State& state, const std::function<util::Result<size_t>()>& op) {
  for (auto _ : state) {
    auto result = op();
    if (!Check(state, result)) return;
    benchmark::DoNotOptimize(*result);
  }
}

// T cannot be deduced from a lambda, so callers name it, as in Sized<d::MediaItem>. The returned
// function holds its own copy of op, since the parameter is gone by the time Run calls it.
template <typename T>
std::function<util::Result<size_t>()> Sized(std::function<util::Result<std::vector<T>>()> op) {
  return [op]() -> util::Result<size_t> {
    auto items = op();
    if (!items) return util::Fail(items.error());
    return items->size();
  };
}

// Peak resident memory of the whole process, which Linux reports in KiB. It never falls, so two
// readings differ only by growth beyond the earlier peak.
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
    // The first iteration still finds the rows Prepare seeded for this user, so they are cleared
    // before the new ones go in.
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
    // Builds a PostgreSQL array literal: ids 7, 8 and 9 become "{7,8,9}". A length above 1 means
    // an id already follows the brace, so a comma is due. It is built for both variants while the
    // clock is stopped, so neither pays for it.
    std::string list = "{";
    for (uint64_t id : item_ids) list += (list.size() > 1 ? "," : "") + std::to_string(id);
    list += "}";
    state.ResumeTiming();
    if (with_store) {
      auto deleted = Store().DeleteMediaByIDs(kOtherUser, item_ids);
      if (!Check(state, deleted)) return;
    } else {
      auto deleted =
          pool->Exec("DELETE FROM media_items WHERE user_id = $1 AND id = ANY($2::bigint[])", {kOtherUser, list});
      if (!Check(state, deleted)) return;
    }
  }
}

void Register() {
  // The delete benchmarks do not go through this helper, because they fix their iteration count
  // instead of a minimum time.
  auto ms = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->MinTime(0.5); };
  // First, so that the growth of the peak memory is its own.
  ms(benchmark::RegisterBenchmark("store/root_folder_view", [](benchmark::State& state) {
    long before = MaxRssKiB();
    Run(state, Sized<d::MediaItem>([]() -> util::Result<std::vector<d::MediaItem>> {
          auto view = Store().GetMediaFolderView(kUser, kRoot, {}, {0, kPage});
          if (!view) return util::Fail(view.error());
          return std::move(view->Items);
        }));
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(MaxRssKiB() - before) / 1024;
  }));
  ms(benchmark::RegisterBenchmark("sql/root_folder_view", [](benchmark::State& s) {
    Run(s, [] { return bench::BestFolderWalk(*pool, kUser, kRoot); });
  }));

  ms(benchmark::RegisterBenchmark("store/first_page", [](benchmark::State& s) {
    Run(s, Sized<d::MediaItem>([] { return Store().ListMedia(kUser, {}, {0, kPage}); }));
  }));
  ms(benchmark::RegisterBenchmark("sql/first_page",
                                  [](benchmark::State& s) { Run(s, Sized<d::MediaItem>([] { return SqlPage(0); })); }));
  ms(benchmark::RegisterBenchmark("store/page_at_40000", [](benchmark::State& s) {
    Run(s, Sized<d::MediaItem>([] { return Store().ListMedia(kUser, {}, {kDeepOffset, kPage}); }));
  }));
  ms(benchmark::RegisterBenchmark("sql/page_at_40000", [](benchmark::State& s) {
    Run(s, Sized<d::MediaItem>([] { return SqlPage(kDeepOffset); }));
  }));
  ms(benchmark::RegisterBenchmark("store/filtered_list_and_total", [](benchmark::State& s) {
    // List and count form one timed operation, matching the two statements of SqlFiltered.
    Run(s, []() -> util::Result<size_t> {
      auto items = Store().ListMedia(kUser, FilteredQuery(), {0, kPage});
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
  ms(benchmark::RegisterBenchmark("sql/all_facets",
                                  [](benchmark::State& s) { Run(s, [] { return bench::BestFacets(*pool, kUser); }); }));
  ms(benchmark::RegisterBenchmark("store/keyword_search", [](benchmark::State& s) {
    Run(s, []() -> util::Result<size_t> {
      auto found = Store().SearchMediaByCategory(kUser, "e");
      if (!found) return util::Fail(found.error());
      return found->Movies.size() + found->TV.size() + found->Others.size() + found->Files.size() + found->Casts.size();
    });
  }));
  ms(benchmark::RegisterBenchmark("sql/keyword_search", [](benchmark::State& s) {
    // The last argument leaves out the lookup of the state rows of the items found.
    Run(s, [] { return bench::BestSearch(*pool, kUser, "e", false); });
  }));
  ms(benchmark::RegisterBenchmark("store/continue_list", [](benchmark::State& s) {
    d::MediaListQuery q;
    q.Filter = d::kMediaListFilterContinue;
    Run(s, Sized<d::MediaItem>([q] { return Store().ListMedia(kUser, q, {0, kPage}); }));
  }));
  ms(benchmark::RegisterBenchmark("sql/continue_list", [](benchmark::State& s) {
    // With false, the query returns neither the state columns nor the list's total.
    Run(s, Sized<d::MediaItem>([] { return bench::BestContinue(*pool, kUser, kPage, false); }));
  }));
  // Three fixed iterations, since each one reseeds 10,000 items off the clock and a minimum timed
  // duration could repeat that many times. Registered last, so the reads run before these deletes
  // churn media_items.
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
  // PostgreSQL refuses both statements inside a transaction block, so they are sent one at a time.
  for (const std::string& sql :
       {fmt::format("DROP DATABASE IF EXISTS {}", kBenchDatabase), fmt::format("CREATE DATABASE {}", kBenchDatabase)}) {
    if (auto done = (*admin)->Exec(sql); !done) return util::Fail(done.error());
  }
  // Works for a DSN in key=value form: "host=/tmp" becomes "host=/tmp dbname=zeq_catalogue_bench".
  // When dbname appears twice, libpq takes the later one.
  auto opened = db::Pool::Open(fmt::format("{} dbname={}", dsn, kBenchDatabase));
  if (!opened) return util::Fail(opened.error());
  pool = *opened;
  if (auto migrated = db::RunMigrations(*pool, db::EmbeddedMigrations(), media::store::MigrationFixups()); !migrated) {
    return migrated;
  }
  auto start = std::chrono::steady_clock::now();
  if (auto s = bench::SeedCatalogue(*pool, kUser, kLargeShape); !s) return s;
  if (auto s = bench::SeedCatalogue(*pool, kOtherUser, kSmallShape); !s) return s;
  // Gathers planner statistics and marks pages all-visible, which index-only scans rely on.
  // Without it the first reads could be planned from missing statistics. The printed seeding time
  // includes this step.
  if (auto done = pool->Exec("VACUUM ANALYZE media_items"); !done) return util::Fail(done.error());
  if (auto done = pool->Exec("VACUUM ANALYZE media_user_states"); !done) return util::Fail(done.error());
  auto counted = pool->Exec("SELECT user_id, COUNT(*) FROM media_items GROUP BY user_id ORDER BY user_id");
  if (!counted) return util::Fail(counted.error());
  std::string counts;
  // Each entry starts with a space, so the line reads "seeded bench-large=100000 ..." with no
  // separator in the format string.
  for (const auto& row : *counted) counts += fmt::format(" {}={}", row[0].c_str(), row[1].c_str());
  std::printf("seeded%s in %.1f s\n", counts.c_str(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return util::Ok();
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first so that the library takes its own flags out of argv, and --help exits before any
  // database is dropped.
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
