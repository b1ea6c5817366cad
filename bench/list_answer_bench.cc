// links: zeq_media
// Writing the answer of a list page of 50 films as the list routes write
// them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "list_page_films.h"
#include "util/json_record.h"

namespace {

namespace d = media::domain;
using bench::Film;
using bench::kPage;

// The films are built once outside the loop, so only the writing is timed. Each iteration writes
// into a new string, as a fresh answer would need.
void BM_WriteListPage(benchmark::State& state) {
  std::vector<std::shared_ptr<d::MediaItemWithState>> items;
  for (int n = 0; n < kPage; ++n) items.push_back(Film(n));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text;
    // Reserves 8192 bytes per film, 409600 for the page, so the text doesn't reallocate while it
    // stays within that size.
    text.reserve(8192 * items.size());
    util::JsonWriter w(&text);
    w.BeginObject();
    w.Key("items");
    util::WriteJsonArray(w, items);
    w.EndObject();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteListPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
