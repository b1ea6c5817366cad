// links: zeq_media zeq_test_support
// Stores batches of plain videos through the catalogue operator on the
// PostgreSQL cluster of ZEQ_TEST_POSTGRES_DSN (a fresh database, dropped at
// exit). Each batch fills a new folder, so a batch of 50 also makes and
// links its folder item. Reports items per second.
#include <benchmark/benchmark.h>

#include <iostream>

#include "db/migrations.h"
#include "db/pool.h"
#include "media/command/operator.h"
#include "media/domain/media_item_type.h"
#include "media/store/migration_fixups.h"
#include "support/postgres.h"

namespace {

std::shared_ptr<db::Pool> MigratedPool() {
  static std::shared_ptr<db::Pool> pool = []() -> std::shared_ptr<db::Pool> {
    const std::string& dsn = testsupport::TestDatabaseDSN();
    if (dsn.empty()) return nullptr;
    auto opened = db::Pool::Open(dsn);
    if (!opened) {
      std::cerr << opened.error().message() << "\n";
      return nullptr;
    }
    if (auto migrated = db::RunMigrations(**opened, db::EmbeddedMigrations(), media::store::MigrationFixups());
        !migrated) {
      std::cerr << migrated.error().message() << "\n";
      return nullptr;
    }
    return *opened;
  }();
  return pool;
}

void BM_CreateMediaBatchPlainVideos(benchmark::State& state) {
  auto pool = MigratedPool();
  if (!pool) {
    state.SkipWithError("no database: set ZEQ_TEST_POSTGRES_DSN");
    return;
  }
  const std::string user = "bench-" + std::to_string(state.range(0));
  media::command::MediaOperator op{
      .UserID = user,
      .Store = std::make_shared<media::store::Store>(pool),
      .MetaProcessor =
          media::command::NewMediaMetaProcessorWithProvidersAndSettingsStore(user, nullptr, nullptr, nullptr),
      .EventPublisher = media::event::NewMediaItemEventPublisher(user),
  };
  int64_t folder = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<media::domain::MediaItem> items(state.range(0));
    for (size_t i = 0; i < items.size(); ++i) {
      items[i].UserID = user;
      items[i].ItemType = media::domain::kMediaItemTypeVideo;
      items[i].Path = "/bench/" + std::to_string(folder) + "/clip" + std::to_string(i) + ".mp4";
      items[i].Title = "clip" + std::to_string(i);
    }
    ++folder;
    state.ResumeTiming();
    if (auto created = op.CreateMediaBatch(items); !created) {
      state.SkipWithError(created.error().message().c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CreateMediaBatchPlainVideos)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
