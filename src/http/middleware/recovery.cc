/*
 * Runs the rest of the chain inside a try block and turns an escaping exception into a report and
 * a 500. Only handlers reached through c.Next() are covered.
 */
#include "http/middleware/recovery.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <exception>

#include "logging/escape.h"

namespace http::middleware {
namespace {
namespace recovery_cc {

void Report(const Context& c, const char* what) {
  // Method, path and exception text can carry client bytes; escaping their control bytes keeps a
  // line feed from splitting the entry.
  std::string line = fmt::format("{:%Y/%m/%d %H:%M:%S} [Recovery] handler failed: {} {}: {}\n",
                                 fmt::localtime(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now())),
                                 logging::EscapeControls(c.Method()), logging::EscapeControls(c.Path()),
                                 logging::EscapeControls(what));
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace recovery_cc
}  // namespace

HandlerFunc Recovery() {
  return [](Context& c) {
    try {
      c.Next();
    } catch (const std::exception& e) {
      recovery_cc::Report(c, e.what());
      // Drops what the handler had put in the body before it threw, so no partial answer goes out
      // with the 500.
      c.ClearBody();
      c.AbortWithStatus(500);
    } catch (...) {
      recovery_cc::Report(c, "unknown exception");
      c.ClearBody();
      c.AbortWithStatus(500);
    }
  };
}

}  // namespace http::middleware
