// Fuzzes the path id parser and the identity headers. Lines: id text, user
// id header, device id header, request path, peer address.
#include <cstdint>
#include <limits>
#include <string>

#include "fuzz/check.h"
#include "http/context.h"
#include "http/middleware/identity.h"
#include "http/path_id.h"
#include "http/request.h"

namespace {

// Checks a parsed id against its own text; a refused text must carry one of the two expected
// errors.
void CheckPathID(std::string_view text) {
  auto id = http::ParsePathID(text);
  if (!id) {
    FUZZ_CHECK(id.error().Is(util::kErrInvalidRequest) || id.error().Is(util::kErrNotFound));
    return;
  }
  FUZZ_CHECK(!text.empty());
  FUZZ_CHECK(text.find_first_not_of("0123456789") == std::string_view::npos);
  FUZZ_CHECK(*id <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
  // Leading zeros are dropped before comparing: "007" gives "7". For "000" no other digit is
  // found, so min picks the last index and leaves "0". The check for empty text above keeps size()
  // - 1 from wrapping.
  FUZZ_CHECK(std::to_string(*id) == text.substr(std::min(text.find_first_not_of('0'), text.size() - 1)));
}

void CheckIdentity(std::string_view user, std::string_view device, std::string_view path, std::string_view peer) {
  // Static, so the handler is built once and reused for every input.
  static const http::HandlerFunc auth = http::middleware::UserAuth({"10.0.0.9"});
  http::Request req;
  req.method = "GET";
  req.path = std::string(path);
  req.remote_addr = std::string(peer);
  req.headers.emplace("X-Wq-User-Id", std::string(user));
  req.headers.emplace("X-Wq-Device-Id", std::string(device));
  bool reached = false;
  std::string uid, device_id;
  // The second handler stands in for a route: it runs only if the first lets the request through,
  // and copies out the identity it finds in the context.
  http::HandlersChain chain{auth, [&](http::Context& c) {
                              reached = true;
                              uid = c.Get("uid").value_or("");
                              device_id = c.Get("deviceId").value_or("");
                            }};
  http::Context c(req, &chain, {}, req.remote_addr, util::Context::Background());
  c.Next();
  if (!reached) {
    FUZZ_CHECK(c.Status() == 401);
    FUZZ_CHECK(c.ResponseBody().empty());
    return;
  }
  if (uid.empty()) return;  // a path that needs no identity
  // The identity must be the header text unchanged, so the checks below also prove that headers
  // holding '%' or NUL were not accepted as an identity.
  FUZZ_CHECK(uid == user && device_id == device);
  FUZZ_CHECK(uid.find('%') == std::string::npos && device_id.find('%') == std::string::npos);
  FUZZ_CHECK(uid.find('\0') == std::string::npos && device_id.find('\0') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = fuzz::SplitFields(fuzz::AsText(data, size), 5);
  CheckPathID(f[0]);
  // Missing lines arrive empty, so the input "12" still runs the identity check, with path
  // /settings and peer 127.0.0.1.
  CheckIdentity(f[1], f[2], f[3].empty() ? "/settings" : f[3], f[4].empty() ? "127.0.0.1" : f[4]);
  return 0;
}
