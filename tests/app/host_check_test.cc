// DNS rebinding against the real binary: a web page whose own name has come
// to resolve to this machine sends that name as Host, with the user's
// identity added by whatever sits in front. Such a request reaches no route.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/mcp_requests.h"
#include "app/media_api_fixture.h"
#include "support/occurrences.h"

namespace app {
namespace {
namespace host_check_test_cc {

using media::domain::kMediaItemTypeMovie;
using testing::MediaAPITest;
using testing::ServiceProcess;

// The exact body of a refusal. The tests compare it byte for byte, so another key order or wording
// of the error fails them.
constexpr char kRefused[] = R"({"code":403,"message":"","error":"forbidden: host not allowed"})";
// Takes the headers by value, so the caller's set stays as it was. httplib fills in a Host of its
// own only when the request has none, which is why adding one here decides what goes out. Headers
// is a multimap: a set that already had a Host would end up with two.
httplib::Headers WithHost(httplib::Headers headers, const std::string& host) {
  headers.emplace("Host", host);
  return headers;
}

// Sends no user identity, so that only the Host differs between a call that is refused and one
// that is served.
httplib::Result InitializeMcp(const ServiceProcess& service, const std::string& host) {
  return service.Client().Post("/mcp", WithHost({{"Accept", "application/json, text/event-stream"}}, host),
                               testing::kMcpInitialize, "application/json");
}

class HostCheckE2E : public MediaAPITest {};

TEST_F(HostCheckE2E, AForeignHostReadsAndChangesNothing) {
  const std::string id = std::to_string(Add(Item(kMediaItemTypeMovie, "Rebound Film", "/Movies/Rebound.mkv")).ID);
  const std::string port = std::to_string(service_->port());
  // The name carries the service's real port, and Origin repeats it, as a browser does for a page
  // under its own name. Comparing Origin with Host would find nothing odd here; only the check of
  // the name itself can refuse.
  httplib::Headers rebind = WithHost(Me(), "rebind.example:" + port);
  rebind.emplace("Origin", "http://rebind.example:" + port);
  auto client = service_->Client();

  auto list = client.Get("/media", rebind);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 403);
  EXPECT_EQ(list->body, kRefused);
  auto favorite = client.Put("/media/" + id + "/favorite", rebind, "", "application/json");
  ASSERT_TRUE(favorite);
  EXPECT_EQ(favorite->status, 403);
  EXPECT_EQ(favorite->body, kRefused);
  // A 403 alone would not prove that the write was held back, so the state is read again through
  // the fixture's own request.
  EXPECT_EQ(Body(Get("/media/" + id))["state"]["isFavorite"], false);
  EXPECT_EQ(InitializeMcp(*service_, "rebind.example:" + port)->status, 403);
  // The health check answers under the foreign name too, so the refusal does not extend to it.
  EXPECT_EQ(client.Get("/healthz", rebind)->status, 200);

  // The last entry is spelled as a std::string because a braced list in a range-for needs one
  // element type, and the others are strings built with the port.
  for (const std::string& host :
       {"127.0.0.1:" + port, "localhost:" + port, "[::1]:" + port, std::string("127.0.0.1")}) {
    SCOPED_TRACE(host);
    auto own = client.Get("/media", WithHost(Me(), host));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200);
    EXPECT_NE(own->body.find("Rebound Film"), std::string::npos) << own->body;
    auto mcp = InitializeMcp(*service_, host);
    ASSERT_TRUE(mcp);
    EXPECT_EQ(mcp->status, 200) << mcp->body;
    // The session id shows that initialize really opened a session.
    EXPECT_FALSE(mcp->get_header_value("Mcp-Session-Id").empty());
  }
}

TEST(HostCheckGatewayE2E, TheGatewaysNamesAreServed) {
  // The space after the comma is part of the test: the second name has to match without it.
  ServiceProcess service(ServiceProcess::Env{{"ZEQ_MOVIE_GATEWAY_HOSTS", "movies.home.example, gw.example"}});
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  struct Case {
    std::string host;
    int status;
  };
  // Case and port do not count, so GW.example:8443 matches gw.example. The last row begins with an
  // admitted name, which a prefix match would let through.
  const Case cases[] = {
      {"movies.home.example", 200},
      {"GW.example:8443", 200},
      {"other.example", 403},
      {"movies.home.example.other.example", 403},
  };
  for (const Case& c : cases) {
    auto res = service.Client().Get("/", WithHost(testing::Identity(), c.host));
    ASSERT_TRUE(res) << c.host;
    EXPECT_EQ(res->status, c.status) << c.host << ": " << res->body;
  }
}

// Forms a gateway or a browser sends that cannot be a rebound name: an
// address, a name ending in the root's dot, an empty port.
TEST(HostCheckFormsE2E, AddressesAndPlainFormsAreServedAndARefusedNameIsNamed) {
  ServiceProcess service(ServiceProcess::Env{{"ZEQ_MOVIE_GATEWAY_HOSTS", "movies.home.example"}});
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  const std::string port = std::to_string(service.port());
  struct Case {
    std::string host;
    int status;
  };
  const Case cases[] = {
      {"192.168.1.20", 200},
      {"192.168.1.20:8080", 200},
      {"10.0.0.1:", 200},
      {"[2001:db8::1]", 200},
      {"[2001:db8::1]:" + port, 200},
      {"[::ffff:192.168.1.20]:", 200},
      {"127.0.0.1:", 200},
      {"[::1]:", 200},
      {"localhost.", 200},
      {"localhost.:" + port, 200},
      {"movies.home.example.:443", 200},
      // A rebound name stays refused, in every form.
      {"rebind.example", 403},
      {"rebind.example.:" + port, 403},
      {"Rebind.Example:", 403},
      {"localhost..", 403},
      {"movies.home.example..", 403},
      {"127.0.0.1:x", 403},
      {"2001:db8::1", 403},
  };
  for (const Case& c : cases) {
    auto res = service.Client().Get("/", WithHost(testing::Identity(), c.host));
    ASSERT_TRUE(res) << c.host;
    EXPECT_EQ(res->status, c.status) << c.host << ": " << res->body;
  }
  // A log line may come after the answer it belongs to, so the test waits for one of the last
  // cases before it takes the output to count in.
  ASSERT_TRUE(service.WaitOutput("host not allowed: 127.0.0.1:x"));
  const std::string out = service.Output();
  // Each refused request names its host in the request log; each name is
  // explained once, with the setting that admits it.
  EXPECT_EQ(testsupport::Occurrences(out, "host not allowed: rebind.example"), 2u) << out;
  // Three cases spell this name: plain, with a root dot and a port, and with capitals. They share
  // one explanation, under the name in its plain form.
  EXPECT_EQ(testsupport::Occurrences(
                out, "事件: 拒绝未放行的 Host\nHost: rebind.example\n放行: 把它加入 ZEQ_MOVIE_GATEWAY_HOSTS"),
            1u)
      << out;
  // Seven cases are refused but only three explanations appear: one for the three forms of
  // rebind.example, and two for the other four hosts.
  EXPECT_EQ(testsupport::Occurrences(out, "事件: 拒绝未放行的 Host\n"), 3u) << out;
}

TEST(HostCheckProfilerE2E, TheProfilerAnswersOnlyTheServicesHosts) {
  const int pprof_port = testsupport::FreePort();
  const std::string port = std::to_string(pprof_port);
  ServiceProcess service(
      ServiceProcess::Env{{"PPROF_ADDR", "127.0.0.1:" + port}, {"ZEQ_MOVIE_GATEWAY_HOSTS", "gw.example"}});
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  httplib::Client pprof("127.0.0.1", pprof_port);
  bool up = false;
  // The profiler listens on its own port, which WaitReady need not cover. An answer of any status
  // ends the loop; 100 tries with 50 ms between them give it about five seconds.
  for (int i = 0; i < 100 && !up; ++i) {
    up = static_cast<bool>(pprof.Get("/debug/pprof/"));
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(up) << service.Output();
  struct Case {
    std::string host;
    int status;
  };
  // The gateway names set for the service hold for the profiler as well.
  const Case cases[] = {
      {"127.0.0.1:" + port, 200},
      {"localhost:" + port, 200},
      {"gw.example", 200},
      // A rebound page would read the profile and the memory map.
      {"rebind.example:" + port, 403},
      {"rebind.example", 403},
  };
  for (const Case& c : cases) {
    auto res = pprof.Get("/debug/pprof/", {{"Host", c.host}});
    ASSERT_TRUE(res) << c.host;
    EXPECT_EQ(res->status, c.status) << c.host << ": " << res->body;
  }
  // The profile has a route of its own, so the check must cover more than the index page.
  auto profile = pprof.Get("/debug/pprof/profile?seconds=1", {{"Host", "rebind.example:" + port}});
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->status, 403);
}

}  // namespace host_check_test_cc
}  // namespace
}  // namespace app
