/*
 * Serves CPU profiles of the running process on an address of its own. StartPProf checks
 * PPROF_ADDR, mounts the routes on a separate engine and blocks in Serve, which is why App::Run
 * gives it a detached thread. A request for /profile records into a temporary file for the time
 * asked and then sends that file. A refused address or a stopped server is reported on stderr
 * through LogStopped, while an empty PPROF_ADDR ends quietly.
 */
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <gperftools/profiler.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/app.h"
#include "http/address.h"
#include "http/engine.h"
#include "http/middleware/host_check.h"
#include "util/config.h"
#include "util/text.h"

namespace app {
namespace {
namespace pprof_cc {

void LogStopped(const std::string& reason) {
  auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::string line = fmt::format("{:%Y/%m/%d %H:%M:%S} pprof server stopped: {}\n", fmt::localtime(now), reason);
  // The line is written in one call, so that output of other threads does not land in the middle
  // of it.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Host and port of "host:port" or "[v6]:port".
bool SplitHostPort(const std::string& addr, std::string* host, int* port) {
  // The last colon separates the port, as an IPv6 host has colons too: "[::1]:6060" gives "[::1]"
  // and 6060, and dropping the brackets leaves "::1".
  size_t colon = addr.rfind(':');
  if (colon == std::string::npos) return false;
  *host = addr.substr(0, colon);
  if (host->size() >= 2 && host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
  auto parsed = util::ParseInt(addr.substr(colon + 1));
  if (!parsed || *parsed < 0 || *parsed > 65535) return false;
  *port = *parsed;
  return true;
}

// A CPU profile of the whole process over `seconds`, in the gperftools format.
void Profile(http::Context& c) {
  static std::mutex one_at_a_time;
  // A value that does not parse counts as 30, while a number out of range, such as 0 or 601, is
  // refused below.
  int seconds = util::ParseInt(c.Query("seconds")).value_or(30);
  if (seconds < 1 || seconds > 600) return c.Data(400, "text/plain", "seconds must be between 1 and 600");
  // gperftools records one CPU profile per process at a time, so requests take turns: of two
  // requests for 30 seconds sent together, the second takes about 60. The range check stands
  // before the lock, so a refused request does not wait.
  std::lock_guard lock(one_at_a_time);
  // A fresh file of our own (mode 0600) under an unpredictable name.
  std::string tmp = util::Env("TMPDIR");
  std::string path = (tmp.empty() ? "/tmp" : tmp) + "/zeq-movie-XXXXXX";
  // mkstemp writes the final name over the six X characters, so it needs the string's own writable
  // buffer.
  int fd = mkstemp(path.data());
  if (fd < 0) return c.Data(500, "text/plain", "profiler could not start");
  // Only the name is needed from here on, since ProfilerStart opens the file by its path.
  close(fd);
  if (ProfilerStart(path.c_str()) == 0) {
    std::remove(path.c_str());
    return c.Data(500, "text/plain", "profiler could not start");
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  // Stopping writes out what is still buffered, so the file must not be read before this.
  ProfilerStop();
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  std::remove(path.c_str());
  c.SetHeader("Content-Disposition", "attachment; filename=\"profile\"");
  c.Data(200, "application/octet-stream", data.str());
}

}  // namespace pprof_cc
}  // namespace

void App::StartPProf() {
  std::string addr = util::Env("PPROF_ADDR");
  if (addr.empty()) return;
  std::string host;
  int port = 0;
  if (!pprof_cc::SplitHostPort(addr, &host, &port)) return pprof_cc::LogStopped("invalid address " + addr);
  if (!http::IsLoopbackAddress(host)) return pprof_cc::LogStopped("address " + addr + " is not a loopback address");
  // Compares the port alone, so the service's port is refused even on another loopback address.
  if (port == config_->Port) return pprof_cc::LogStopped("address " + addr + " uses the service's port");
  http::Engine engine;
  // A rebound page could read the profile and the memory map otherwise.
  engine.Use(http::middleware::HostCheck(AllowedHostNames()));
  http::RouterGroup pprof = engine.Group("/debug/pprof");
  pprof.GET("/", [](http::Context& c) {
    c.Data(200, "text/plain; charset=utf-8", "profile?seconds=N: CPU profile of N seconds (default 30)\n");
  });
  pprof.GET("/profile", pprof_cc::Profile);
  engine.Publish();
  // Blocks until the server stops, which keeps the local engine alive for as long as it serves.
  auto served = engine.Serve(host, port);
  pprof_cc::LogStopped(served ? "server closed" : served.error().message());
}

}  // namespace app
