// Event streams that stay idle behind a gateway: the real binary writes a
// comment line into each quiet stream before a common 60 s read timeout
// could cut it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/mcp_requests.h"
#include "app/service_process.h"
#include "http/raw_client.h"

namespace app {
namespace {
namespace keep_alive_test_cc {

using http::testing::RawClient;
using testing::ServiceProcess;

constexpr char kIdentity[] = "X-Wq-User-Id: idle\r\nX-Wq-Device-Id: d1\r\n";
TEST(KeepAliveE2E, AnIdleStreamHoldsACommentLineWithin20Seconds) {
  ServiceProcess service;
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  auto session = service.Client().Post("/mcp", {{"Accept", "application/json, text/event-stream"}},
                                       testing::kMcpInitialize, "application/json");
  ASSERT_TRUE(session);
  ASSERT_EQ(session->status, 200) << session->body;
  const std::string mcp_session = session->get_header_value("Mcp-Session-Id");

  struct Stream {
    std::string name;
    std::string request;
    std::unique_ptr<RawClient> client;
  };
  std::vector<Stream> streams;
  streams.push_back({"library status",
                     "GET /medialib/status/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(kIdentity) + "\r\n"});
  streams.push_back({"match tasks", "GET /media/match-tasks/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                        std::string(kIdentity) + "\r\n"});
  streams.push_back({"mcp", "GET /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\nMcp-Session-Id: " +
                                mcp_session + "\r\n" + kIdentity + "\r\n"});
  // All three wait side by side, read for 20 s from their opening.
  for (Stream& s : streams) {
    s.client = std::make_unique<RawClient>(service.port());
    s.client->Send(s.request);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (Stream& s : streams) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    EXPECT_TRUE(s.client->ReadUntil("\n: keep-alive\n\n", left)) << s.name << ": " << s.client->received();
    EXPECT_TRUE(s.client->received().starts_with("HTTP/1.1 200")) << s.name << ": " << s.client->received();
  }
}

}  // namespace keep_alive_test_cc
}  // namespace
}  // namespace app
