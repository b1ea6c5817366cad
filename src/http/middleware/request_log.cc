#include "http/middleware/request_log.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "http/middleware/log_rate.h"
#include "logging/escape.h"
#include "util/duration.h"

namespace http::middleware {
namespace {
namespace request_log_cc {

// What a line takes of a text the client sent (a path, a method, an error
// naming its input), in bytes.
constexpr size_t kLoggedText = 512;
// Refused requests of one client logged each second, and the clients kept
// apart.
constexpr size_t kRefusalsPerSecond = 10;
constexpr size_t kRefusingPeers = 4096;

// `text` cut to kLoggedText bytes, not inside a UTF-8 sequence, with the
// count of the bytes cut off; control bytes escaped.
std::string Logged(std::string_view text) {
  if (text.size() <= kLoggedText) return logging::EscapeControls(text);
  size_t cut = kLoggedText;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return logging::EscapeControls(text.substr(0, cut)) + fmt::format("...(+{} bytes)", text.size() - cut);
}

}  // namespace request_log_cc
}  // namespace

std::string FormatRequestLine(const Context& c, std::chrono::nanoseconds latency) {
  using request_log_cc::Logged;
  auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::string line = fmt::format("[HTTP] {:%Y/%m/%d - %H:%M:%S} | {:3d} | {:>12} | {:>15} | {:<7} \"{}\"",
                                 fmt::localtime(now), c.Status(), util::FormatDuration(latency), Logged(c.ClientIP()),
                                 Logged(c.Method()), Logged(c.Path()));
  for (size_t i = 0; i < c.Errors().size(); ++i) {
    line += fmt::format("\nError #{:02d}: {}", i + 1, Logged(c.Errors()[i].message()));
  }
  return line;
}

HandlerFunc RequestLogger(std::function<bool(const Context&)> skip) {
  auto rate = std::make_shared<LogRate>(request_log_cc::kRefusalsPerSecond, request_log_cc::kRefusingPeers);
  return [skip = std::move(skip), rate](Context& c) {
    auto start = std::chrono::steady_clock::now();
    c.Next();
    // A head that passed its checks is logged with its answer.
    if (c.HeadPassed() || (skip && skip(c))) return;
    const auto end = std::chrono::steady_clock::now();
    std::string line = FormatRequestLine(c, end - start);
    // One client's refusals take a bounded part of the log.
    if (c.Status() >= 400 && c.Status() < 500) {
      std::optional<size_t> left_out = rate->Admit(c.ClientIP(), end);
      if (!left_out) return;
      if (*left_out > 0) line += fmt::format(" ({} earlier refusals of this client not logged)", *left_out);
    }
    line += "\n";
    static std::mutex mu;
    std::lock_guard lock(mu);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  };
}

}  // namespace http::middleware
