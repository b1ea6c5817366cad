// links: zeq_http PkgConfig::HTTPLIB
// Latency of requests on one reused (keep-alive) connection to the engine on
// loopback; without TCP_NODELAY each one waits for the delayed ACK (~40 ms).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <thread>

#include "http/engine.h"

namespace {

void BM_KeepAliveGet(benchmark::State& state) {
  http::Engine engine;
  engine.Root().GET("/ping", [](http::Context& c) { c.JSON(200, {{"status", "ok"}}); });
  engine.Root().POST("/echo", [](http::Context& c) { c.Data(200, "application/json", c.Body()); });
  engine.Publish();
  int port = *engine.Bind("127.0.0.1", 0);
  std::thread serving([&] { (void)engine.Listen(); });
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  // The client's own small writes (head, then body) must not wait either.
  client.set_tcp_nodelay(true);
  const bool post = state.range(0) != 0;
  for (auto _ : state) {
    auto res = post ? client.Post("/echo", R"({"a":1})", "application/json") : client.Get("/ping");
    if (!res || res->status != 200) state.SkipWithError("request failed");
  }
  client.stop();
  engine.Stop();
  serving.join();
}
BENCHMARK(BM_KeepAliveGet)->Arg(0)->Arg(1)->ArgName("post")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
