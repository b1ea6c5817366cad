// links: zeq_media zeq_db
// The catalogue querier against the store calls it wraps, at 100,000 items
// seeded like the store benchmark: what the user's state, the folder and
// series decoration and the result records add. Needs a PostgreSQL server:
// ZEQ_BENCH_POSTGRES_DSN (else ZEQ_TEST_POSTGRES_DSN) names a database from
// which the benchmark makes and fills its own, zeq_querier_bench.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "catalogue_seed.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "media/query/querier.h"
#include "media/store/migration_fixups.h"
#include "media/store/store.h"

namespace {

namespace d = media::domain;

// The name goes unquoted into DROP DATABASE and CREATE DATABASE and again into dbname=, so it has
// to be a plain lower-case identifier: PostgreSQL folds unquoted capitals in statements, but not
// in a connection string.
constexpr const char* kBenchDatabase = "zeq_querier_bench";
const std::string kUser = "bench-large";
constexpr int kPage = 50;
constexpr const char* kRoot = "/media";
// Each seeded season title, episode title and cast name contains this letter, as in "Season 1",
// "Episode 1" and "Person 7".
constexpr const char* kKeyword = "e";
// One series brings 4 seasons and 40 episodes, 45 rows with its own: 50,000 + 1,000 * 45 + 5,000 =
// 100,000.
const bench::SeedShape kShape{.films = 50'000, .series = 1'000, .videos = 5'000};  // 100,000 rows

// Both pointers stay null until the end of Prepare. The registered operations read them when they
// run, so Prepare must succeed before a benchmark starts.
std::shared_ptr<media::store::Store> store;
std::shared_ptr<media::query::MediaQuerier> querier;

void Run(benchmark::State& state, const std::function<util::Result<size_t>()>& op) {
  for (auto _ : state) {
    auto result = op();
    if (!result) {
      // The library wants the loop left after SkipWithError; the failed benchmark reports the
      // message and the remaining ones still run.
      state.SkipWithError(result.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(*result);
  }
}

// One pair: the store calls of an operation, then the querier's operation.
void Pair(const std::string& name, std::function<util::Result<size_t>()> store_op,
          std::function<util::Result<size_t>()> querier_op) {
  for (auto& [prefix, op] : {std::pair{"store/", store_op}, std::pair{"querier/", querier_op}}) {
    // The lambda keeps its own copy of op, because the pairs are gone when Pair returns and the
    // benchmark runs only later, from RunSpecifiedBenchmarks.
    benchmark::RegisterBenchmark((prefix + name).c_str(), [op](benchmark::State& s) { Run(s, op); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  }
}

void Register() {
  // The store needs two calls for what one ListMediaWithState returns, so both are timed together.
  // Store calls name the user; the querier was built for kUser.
  Pair(
      "first_page_and_total",
      []() -> util::Result<size_t> {
        auto items = store->ListMedia(kUser, {}, {0, kPage});
        if (!items) return util::Fail(items.error());
        auto total = store->CountMedia(kUser, {});
        if (!total) return util::Fail(total.error());
        return items->size() + static_cast<size_t>(*total);
      },
      []() -> util::Result<size_t> {
        auto list = querier->ListMediaWithState({}, {0, kPage});
        if (!list) return util::Fail(list.error());
        return list->Items.size() + static_cast<size_t>(list->Total);
      });
  Pair(
      "all_facets",
      []() -> util::Result<size_t> {
        auto facets = store->GetMediaFacets(kUser, {});
        if (!facets) return util::Fail(facets.error());
        return facets->Genres.size() + facets->Years.size();
      },
      []() -> util::Result<size_t> {
        auto facets = querier->GetMediaFacets({});
        if (!facets) return util::Fail(facets.error());
        return facets->Genres.size() + facets->Years.size();
      });
  Pair(
      "keyword_search",
      []() -> util::Result<size_t> {
        // The store sorts its hits into five lists, the querier returns two. The sums only make
        // use of the results; nothing compares them between the sides.
        auto found = store->SearchMediaByCategory(kUser, kKeyword);
        if (!found) return util::Fail(found.error());
        return found->Movies.size() + found->TV.size() + found->Others.size() + found->Files.size() +
               found->Casts.size();
      },
      []() -> util::Result<size_t> {
        auto found = querier->SearchMediaByCategoryWithState(kKeyword);
        if (!found) return util::Fail(found.error());
        return found->Items.size() + found->Casts.size();
      });
  // SeedCatalogue adds no Directory rows, so the folders movies, tv and videos below the root
  // exist only as parts of the file paths.
  Pair(
      "root_folder_view",
      []() -> util::Result<size_t> {
        auto view = store->GetMediaFolderView(kUser, kRoot, {}, {0, kPage});
        if (!view) return util::Fail(view.error());
        return view->Dirs.size() + view->Items.size();
      },
      []() -> util::Result<size_t> {
        auto view = querier->GetFolderViewWithState(kRoot, {}, {0, kPage});
        if (!view) return util::Fail(view.error());
        return view->Dirs.size() + view->Items.size();
      });
}

util::Status Prepare() {
  const char* dsn = std::getenv("ZEQ_BENCH_POSTGRES_DSN");
  if (dsn == nullptr) dsn = std::getenv("ZEQ_TEST_POSTGRES_DSN");
  if (dsn == nullptr) return util::Fail("set ZEQ_BENCH_POSTGRES_DSN to a PostgreSQL connection string");
  auto admin = db::Pool::Open(dsn);
  if (!admin) return util::Fail(admin.error());
  // Two calls, since PostgreSQL refuses both statements inside a transaction block. The drop
  // discards an earlier run's data and fails while another session is connected to that database.
  for (const std::string& sql :
       {fmt::format("DROP DATABASE IF EXISTS {}", kBenchDatabase), fmt::format("CREATE DATABASE {}", kBenchDatabase)}) {
    if (auto done = (*admin)->Exec(sql); !done) return util::Fail(done.error());
  }
  // The suffix is in keyword=value form, so the DSN must be too; libpq lets the later dbname
  // replace an earlier one.
  auto opened = db::Pool::Open(fmt::format("{} dbname={}", dsn, kBenchDatabase));
  if (!opened) return util::Fail(opened.error());
  std::shared_ptr<db::Pool> pool = *opened;
  if (auto migrated = db::RunMigrations(*pool, db::EmbeddedMigrations(), media::store::MigrationFixups()); !migrated) {
    return migrated;
  }
  auto start = std::chrono::steady_clock::now();
  if (auto seeded = bench::SeedCatalogue(*pool, kUser, kShape); !seeded) return seeded;
  // Fresh statistics and a set visibility map after the bulk load keep the query plans from
  // depending on when autovacuum gets there.
  for (const char* table : {"media_items", "media_user_states"}) {
    if (auto done = pool->Exec(fmt::format("VACUUM ANALYZE {}", table)); !done) return util::Fail(done.error());
  }
  // The time covers the seeding and the VACUUM, not the migrations.
  std::printf("seeded in %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  store = std::make_shared<media::store::Store>(pool);
  // The querier wraps the same store object that the store side calls, so both sides of a pair
  // share one pool.
  querier = media::query::NewMediaQuerierWithMetaProviderAndStores(kUser, store, nullptr, nullptr, nullptr);
  return util::Ok();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Seeding comes before registration, so even a run filtered to one benchmark pays for the whole
  // load, and a failure exits with 1 before anything is measured.
  if (auto prepared = Prepare(); !prepared) {
    std::fprintf(stderr, "catalogue_querier_bench: %s\n", prepared.error().message().c_str());
    return 1;
  }
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
