// DNS rebinding against the real binary: a web page whose own name has come
// to resolve to this machine sends that name as Host, with the user's
// identity added by whatever sits in front. Such a request reaches no route.
#include <gtest/gtest.h>

#include <string>

#include "app/media_api_fixture.h"

namespace app {
namespace {

using media::domain::kMediaItemTypeMovie;
using testing::MediaAPITest;
using testing::ServiceProcess;

constexpr char kRefused[] = R"({"code":403,"message":"","error":"forbidden: host not allowed"})";
constexpr char kInitialize[] =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";

httplib::Headers WithHost(httplib::Headers headers, const std::string& host) {
  headers.emplace("Host", host);
  return headers;
}

httplib::Result InitializeMcp(const ServiceProcess& service, const std::string& host) {
  return service.Client().Post("/mcp", WithHost({{"Accept", "application/json, text/event-stream"}}, host), kInitialize,
                               "application/json");
}

class HostCheckE2E : public MediaAPITest {};

TEST_F(HostCheckE2E, AForeignHostReadsAndChangesNothing) {
  const std::string id = std::to_string(Add(Item(kMediaItemTypeMovie, "Rebound Film", "/Movies/Rebound.mkv")).ID);
  const std::string port = std::to_string(service_->port());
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
  EXPECT_EQ(Body(Get("/media/" + id))["state"]["isFavorite"], false);
  EXPECT_EQ(InitializeMcp(*service_, "rebind.example:" + port)->status, 403);
  EXPECT_EQ(client.Get("/healthz", rebind)->status, 200);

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
    EXPECT_FALSE(mcp->get_header_value("Mcp-Session-Id").empty());
  }
}

TEST(HostCheckGatewayE2E, TheGatewaysNamesAreServed) {
  ServiceProcess service(ServiceProcess::Env{{"ZEQ_MOVIE_GATEWAY_HOSTS", "movies.home.example, gw.example"}});
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  struct Case {
    std::string host;
    int status;
  };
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

}  // namespace
}  // namespace app
