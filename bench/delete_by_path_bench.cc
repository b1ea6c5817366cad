// links: zeq_media zeq_db
// Trash and permanent delete by path with 20,000 paths that match nothing,
// on a catalogue of 100,000 items, beside the floor: the bare indexed SQL
// that looks all the paths up in one statement. Needs a PostgreSQL server:
// ZEQ_BENCH_POSTGRES_DSN (else ZEQ_TEST_POSTGRES_DSN) names a database from
// which the benchmark makes and fills its own, zeq_delete_by_path_bench.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <memory>

#include "catalogue_seed.h"
#include "db/pool.h"
#include "media/command/meta_processor.h"
#include "media/command/operator.h"
#include "media/store/sql_args.h"
#include "media/store/store.h"

namespace {

constexpr const char* kBenchDatabase = "zeq_delete_by_path_bench";
const std::string kUser = "bench-delete";
const bench::SeedShape kShape{.films = 50'000, .series = 1'000, .videos = 5'000};  // 100,000 rows
constexpr int kPaths = 20'000;

// The seeded database, made once; null (and a message) when it cannot be.
std::shared_ptr<db::Pool> Pool() {
  static std::shared_ptr<db::Pool> pool = []() -> std::shared_ptr<db::Pool> {
    auto opened = bench::OpenFreshBenchDatabase(kBenchDatabase);
    util::Status ready = opened ? bench::SeedCatalogue(**opened, kUser, kShape) : util::Fail(opened.error());
    if (ready) {
      if (auto vacuumed = (*opened)->Exec("VACUUM ANALYZE media_items"); !vacuumed)
        ready = util::Fail(vacuumed.error());
    }
    if (!ready) {
      std::fprintf(stderr, "delete_by_path_bench: %s\n", ready.error().message().c_str());
      return nullptr;
    }
    return *opened;
  }();
  return pool;
}

// Paths shaped like the catalogue's own, in folders beside them.
std::vector<std::string> MissingPaths() {
  std::vector<std::string> paths;
  for (int i = 0; i < kPaths; ++i) paths.push_back(fmt::format("/media/movies/Missing {}/Missing {}.mkv", i, i));
  return paths;
}

media::command::MediaOperator Operator() {
  return media::command::MediaOperator{
      .UserID = kUser,
      .Store = std::make_shared<media::store::Store>(Pool()),
      .MetaProcessor =
          media::command::NewMediaMetaProcessorWithProvidersAndSettingsStore(kUser, nullptr, nullptr, nullptr),
      .EventPublisher = media::event::NewMediaItemEventPublisher(kUser),
  };
}

template <typename F>
void Run(benchmark::State& state, F delete_paths) {
  if (!Pool()) return state.SkipWithError("no database: set ZEQ_BENCH_POSTGRES_DSN");
  const std::vector<std::string> paths = MissingPaths();
  for (auto _ : state) {
    util::Result<int64_t> count = delete_paths(paths);
    if (!count) return state.SkipWithError(count.error().message().c_str());
    if (*count != 0) return state.SkipWithError("a missing path matched");
  }
  state.SetItemsProcessed(state.iterations() * kPaths);
}

void BM_TrashByPaths(benchmark::State& state) {
  if (!Pool()) return state.SkipWithError("no database: set ZEQ_BENCH_POSTGRES_DSN");
  Run(state, [op = Operator()](const std::vector<std::string>& p) { return op.SoftDeleteMediaByPaths(p); });
}
void BM_PermanentDeleteByPaths(benchmark::State& state) {
  if (!Pool()) return state.SkipWithError("no database: set ZEQ_BENCH_POSTGRES_DSN");
  Run(state, [op = Operator()](const std::vector<std::string>& p) -> util::Result<int64_t> {
    media::command::PermanentDeletion done = op.PermanentDeleteMediaByPaths(p);
    if (!done.Status) return util::Fail(done.Status.error());
    return done.Count;
  });
}
// The floor: every path looked up at once by equality, bare SQL.
void BM_SqlLookupOfThePaths(benchmark::State& state) {
  Run(state, [](const std::vector<std::string>& p) -> util::Result<int64_t> {
    auto rows = Pool()->Exec("SELECT id FROM media_items WHERE user_id = $1 AND path = ANY($2::text[])",
                             {kUser, media::store::TextArrayLiteral(p)});
    if (!rows) return util::Fail(rows.error());
    return static_cast<int64_t>(rows->size());
  });
}
BENCHMARK(BM_TrashByPaths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PermanentDeleteByPaths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqlLookupOfThePaths)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
