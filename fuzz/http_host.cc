// Fuzzes the Host header check. Lines: the Host header, then the allowed
// names, one a line.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "http/context.h"
#include "http/middleware/host_check.h"
#include "http/middleware/request_log.h"
#include "http/request.h"
#include "util/text.h"

namespace {

bool PlainASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char ch) { return ch > 0x20 && ch < 0x7f; });
}

// Whether the chain behind the check ran; the request log line must hold
// no line of the header's.
bool Reached(const std::string& header, const std::vector<std::string>& allowed) {
  http::Request req;
  req.method = "GET";
  req.path = "/";
  req.remote_addr = "127.0.0.1";
  req.headers.emplace("Host", header);
  bool reached = false;
  http::HandlersChain chain{http::middleware::HostCheck(allowed), [&](http::Context&) { reached = true; }};
  http::Context c(req, &chain, {}, req.remote_addr, util::Context::Background());
  c.Next();
  FUZZ_CHECK(reached == (c.Status() != 403));
  std::string line = http::middleware::FormatRequestLine(c, std::chrono::nanoseconds(0));
  FUZZ_CHECK(static_cast<size_t>(std::count(line.begin(), line.end(), '\n')) == c.Errors().size());
  FUZZ_CHECK_UTF8(line);
  return reached;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::AsText(data, size);
  std::string header(input.substr(0, input.find('\n')));
  std::vector<std::string> allowed;
  if (input.find('\n') != std::string_view::npos) allowed = util::Split(input.substr(input.find('\n') + 1), "\n");

  const bool admitted = http::middleware::HostAllowed(header, allowed);
  FUZZ_CHECK(Reached(header, allowed) == admitted);
  if (!admitted) return 0;
  // Only a plain host, with a port of digits if any, is admitted, and the
  // verdict holds whatever the case of the letters.
  FUZZ_CHECK(PlainASCII(header));
  FUZZ_CHECK(http::middleware::HostAllowed(util::ToLower(header), allowed));
  // An address, or a name of the list: without the list only addresses and
  // localhost stay.
  if (!http::middleware::HostAllowed(header, {})) {
    FUZZ_CHECK(!allowed.empty());
    FUZZ_CHECK(!header.starts_with('['));
  }
  return 0;
}
