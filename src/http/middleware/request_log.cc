#include "http/middleware/request_log.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "logging/escape.h"
#include "util/duration.h"

namespace http::middleware {

std::string FormatRequestLine(const Context& c, std::chrono::nanoseconds latency) {
  auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::string line =
      fmt::format("[HTTP] {:%Y/%m/%d - %H:%M:%S} | {:3d} | {:>12} | {:>15} | {:<7} \"{}\"", fmt::localtime(now),
                  c.Status(), util::FormatDuration(latency), logging::EscapeControls(c.ClientIP()),
                  logging::EscapeControls(c.Method()), logging::EscapeControls(c.Path()));
  for (size_t i = 0; i < c.Errors().size(); ++i) {
    line += fmt::format("\nError #{:02d}: {}", i + 1, logging::EscapeControls(c.Errors()[i].message()));
  }
  return line;
}

HandlerFunc RequestLogger(std::function<bool(const Context&)> skip) {
  return [skip = std::move(skip)](Context& c) {
    auto start = std::chrono::steady_clock::now();
    c.Next();
    // A head that passed its checks is logged with its answer.
    if (c.HeadPassed() || (skip && skip(c))) return;
    std::string line = FormatRequestLine(c, std::chrono::steady_clock::now() - start) + "\n";
    static std::mutex mu;
    std::lock_guard lock(mu);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  };
}

}  // namespace http::middleware
