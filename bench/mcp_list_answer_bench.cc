// links: zeq_mcpserver
// The answer of the MCP list tool for a page of 50 films: the items mapped
// to the tool's output, wrapped in the result envelope and written as the
// JSON-RPC answer writes it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "list_page_films.h"
#include "mcpserver/add_tool.h"
#include "mcpserver/business/outputs.h"
#include "util/json.h"

namespace {

void BM_McpListAnswer(benchmark::State& state) {
  media::query::ItemsWithState items;
  for (int n = 0; n < bench::kPage; ++n) items.push_back(bench::Film(n));
  size_t bytes = 0;
  for (auto _ : state) {
    mcpserver::business::MediaListOutput out{
        {mcpserver::business::mapMediaItemOutputs(items)}, {0, bench::kPage}, 900, {}};
    std::string text = util::DumpJson(
        mcpserver::Encode(mcpserver::ToolOutputEnvelope<mcpserver::business::MediaListOutput>{"ref", std::move(out)}));
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_McpListAnswer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
