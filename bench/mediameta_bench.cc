// links: zeq_mediameta
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mediameta/metacontext/requesting_user.h"
#include "mediameta/scraper/unknown_season.h"
#include "medianame/parser.h"

namespace {

// The season-less episodes of one folder, each resolved against its
// siblings as a scan does: `state.range(0)` files per folder.
void BM_SiblingEpisodesOfAFolder(benchmark::State& state) {
  char pattern[] = "/tmp/zeq-bench-XXXXXX";
  std::string root = mkdtemp(pattern);
  // The folder is the home of the user the scrapes run for.
  setenv("ZEQ_MOVIE_HOME_ROOT", root.c_str(), 1);
  const std::string dir = root + "/bench";
  std::filesystem::create_directory(dir);
  const util::Context as_user = mediameta::metacontext::WithRequestingUser(util::Context::Background(), "bench");
  const int files = static_cast<int>(state.range(0));
  for (int i = 1; i <= files; ++i) std::ofstream(dir + "/Bleach EP" + std::to_string(i) + ".mkv") << "x";
  for (auto _ : state) {
    // A fresh cache per pass: every pass pays the folder's parses once.
    mediameta::scraper::siblingFileCache cache([](const std::string& p) { return medianame::Parse(p); });
    for (int i = 1; i <= files; ++i) {
      auto request = mediameta::scraper::newScrapeRequest(as_user, {})
                         .WithFilePath(dir + "/Bleach EP" + std::to_string(i) + ".mkv");
      benchmark::DoNotOptimize(
          mediameta::scraper::collectSiblingUnknownEpisodes(request, {.Title = "Bleach", .Episode = i}, cache));
    }
  }
  std::filesystem::remove_all(root);
  state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(BM_SiblingEpisodesOfAFolder)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
