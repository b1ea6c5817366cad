#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/service_process.h"
#include "http/raw_client.h"

// The event streams of one user take a share of the server's streams, not
// all of them.
namespace app {
namespace {

using http::testing::RawClient;
using testing::ServiceProcess;

constexpr int kStreamsPerUser = 16;

// The status line of a stream opened for `user`, which stays open.
std::string OpenStream(RawClient& raw, const std::string& user, const std::string& path) {
  raw.Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: " + user + "\r\nX-Wq-Device-Id: d1\r\n\r\n");
  raw.ReadUntil("\r\n\r\n");
  return raw.received().substr(0, 12);
}

TEST(StreamShareE2E, OneUsersStreamsLeaveOtherUsersTheirs) {
  ServiceProcess service;
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  std::vector<std::unique_ptr<RawClient>> u1;
  for (int i = 0; i < kStreamsPerUser; ++i) {
    u1.push_back(std::make_unique<RawClient>(service.port()));
    const char* path = i % 2 == 0 ? "/medialib/status/stream" : "/media/match-tasks/stream";
    ASSERT_EQ(OpenStream(*u1.back(), "u1", path), "HTTP/1.1 200") << "stream " << i << " " << path;
  }
  RawClient beyond(service.port());
  EXPECT_EQ(OpenStream(beyond, "u1", "/medialib/status/stream"), "HTTP/1.1 429");
  EXPECT_TRUE(beyond.ReadUntil("too many open streams of this user")) << beyond.received();

  RawClient other(service.port());
  EXPECT_EQ(OpenStream(other, "u2", "/medialib/status/stream"), "HTTP/1.1 200");

  // A stream that ends gives its place back to its user.
  u1.pop_back();
  for (int attempt = 0; attempt < 50; ++attempt) {
    RawClient again(service.port());
    std::string status = OpenStream(again, "u1", "/media/match-tasks/stream");
    if (status == "HTTP/1.1 200") return;
    ASSERT_EQ(status, "HTTP/1.1 429");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "the place of u1's closed stream was never given back";
}

}  // namespace
}  // namespace app
