// links: zeq_media zeq_db
// Trash and permanent delete by path with 20,000 paths that match nothing,
// on a catalogue of 100,000 items, beside the floor: the bare indexed SQL
// that looks all the paths up in one statement. Needs a PostgreSQL server:
// ZEQ_BENCH_POSTGRES_DSN (else ZEQ_TEST_POSTGRES_DSN) names a database from
// which the benchmark makes and fills its own, zeq_delete_by_path_bench.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "catalogue_seed.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "media/command/meta_processor.h"
#include "media/command/operator.h"
#include "media/store/migration_fixups.h"
#include "media/store/sql_args.h"
#include "media/store/store.h"

namespace {

constexpr const char* kBenchDatabase = "zeq_delete_by_path_bench";
const std::string kUser = "bench-delete";
const bench::SeedShape kShape{.films = 50'000, .series = 1'000, .videos = 5'000};  // 100,000 rows
constexpr int kPaths = 20'000;

std::shared_ptr<db::Pool> pool;

// Paths shaped like the catalogue's own, in folders beside them.
std::vector<std::string> MissingPaths() {
  std::vector<std::string> paths;
  for (int i = 0; i < kPaths; ++i) paths.push_back(fmt::format("/media/movies/Missing {}/Missing {}.mkv", i, i));
  return paths;
}

media::command::MediaOperator Operator() {
  return media::command::MediaOperator{
      .UserID = kUser,
      .Store = std::make_shared<media::store::Store>(pool),
      .MetaProcessor =
          media::command::NewMediaMetaProcessorWithProvidersAndSettingsStore(kUser, nullptr, nullptr, nullptr),
      .EventPublisher = media::event::NewMediaItemEventPublisher(kUser),
  };
}

template <typename F>
void Run(benchmark::State& state, F delete_paths) {
  const std::vector<std::string> paths = MissingPaths();
  for (auto _ : state) {
    util::Result<int64_t> count = delete_paths(paths);
    if (!count) return state.SkipWithError(count.error().message().c_str());
    if (*count != 0) return state.SkipWithError("a missing path matched");
  }
  state.SetItemsProcessed(state.iterations() * kPaths);
}

void Register() {
  auto ms = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
  ms(benchmark::RegisterBenchmark("operator/trash_by_20000_paths", [](benchmark::State& s) {
    Run(s, [op = Operator()](const std::vector<std::string>& p) { return op.SoftDeleteMediaByPaths(p); });
  }));
  ms(benchmark::RegisterBenchmark("operator/permanent_delete_by_20000_paths", [](benchmark::State& s) {
    Run(s, [op = Operator()](const std::vector<std::string>& p) { return op.PermanentDeleteMediaByPaths(p); });
  }));
  ms(benchmark::RegisterBenchmark("sql/lookup_20000_paths", [](benchmark::State& s) {
    Run(s, [](const std::vector<std::string>& p) -> util::Result<int64_t> {
      auto rows = pool->Exec("SELECT id FROM media_items WHERE user_id = $1 AND path = ANY($2::text[])",
                             {kUser, media::store::TextArrayLiteral(p)});
      if (!rows) return util::Fail(rows.error());
      return static_cast<int64_t>(rows->size());
    });
  }));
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
  if (auto s = bench::SeedCatalogue(*pool, kUser, kShape); !s) return s;
  if (auto done = pool->Exec("VACUUM ANALYZE media_items"); !done) return util::Fail(done.error());
  return util::Ok();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (auto prepared = Prepare(); !prepared) {
    std::fprintf(stderr, "delete_by_path_bench: %s\n", prepared.error().message().c_str());
    return 1;
  }
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
