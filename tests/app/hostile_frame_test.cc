// Peers that send what has no end or no weight, against the real binary:
// chunk lines and trailers without their line ends, heads of thousands of
// fields, and heads that announce bodies they never send. Each is refused
// or holds nothing, and another user is served meanwhile.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/library_calls.h"
#include "app/service_process.h"
#include "app/shared_service.h"
#include "http/raw_client.h"

namespace app {
namespace {
namespace hostile_frame_test_cc {

using http::testing::RawClient;
using testing::User;

class HostileFrameE2E : public testing::SharedServiceTest {
 protected:
  // Another user's write.
  static int Write(const std::string& uid) {
    auto res = service_->Client().Patch("/settings", User(uid), R"({"tmdbLanguage":"en-GB"})", "application/json");
    return res ? res->status : -1;
  }
};

const std::string kChunkedMcp =
    "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
    "Accept: application/json, text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";

TEST_F(HostileFrameE2E, LinesWithoutAnEndAreRefused) {
  struct Case {
    const char* name;
    std::string start;
    std::string line;  // repeated, 16 MiB in all
  } cases[] = {
      {"chunk line", kChunkedMcp + "2;a=", "x"},
      {"trailer", kChunkedMcp + "0\r\n", "a:b\r\n"},
  };
  for (const Case& c : cases) {
    RawClient raw(service_->port());
    std::string piece;
    while (piece.size() < (1 << 20)) piece += c.line;
    raw.Send(c.start);
    for (int i = 0; i < 16 && raw.Send(piece); ++i) {
    }
    EXPECT_TRUE(raw.ReadUntil("\r\n\r\n")) << c.name;
    EXPECT_TRUE(raw.received().starts_with("HTTP/1.1 400")) << c.name << ": " << raw.received().substr(0, 100);
    EXPECT_EQ(Write("lines-writer"), 200) << c.name;
  }
}

TEST_F(HostileFrameE2E, HeadsOfThousandsOfFieldsAreRefusedAndOthersServed) {
  std::string fields;
  for (int i = 0; i < 12000; ++i) fields += "a:b\r\n";
  std::vector<std::unique_ptr<RawClient>> heads;
  for (int i = 0; i < 64; ++i) {
    heads.push_back(std::make_unique<RawClient>(service_->port()));
    heads.back()->Send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields + "\r\n");
  }
  EXPECT_EQ(Write("many-fields"), 200);
  for (auto& head : heads) {
    EXPECT_TRUE(head->ReadUntil("\r\n\r\n"));
    EXPECT_TRUE(head->received().starts_with("HTTP/1.1 431")) << head->received().substr(0, 100);
  }
}

// Anonymous peers and three users, each with 31 heads of 1 MiB bodies that
// never come: the budget holds the bytes that came, none.
TEST_F(HostileFrameE2E, HeadsThatAnnounceBodiesHoldNoneOfTheBudget) {
  std::vector<std::unique_ptr<RawClient>> heads;
  for (const char* owner : {"", "held-1", "held-2", "held-3"}) {
    const std::string identity =
        *owner == '\0' ? "" : "X-Wq-User-Id: " + std::string(owner) + "\r\nX-Wq-Device-Id: d1\r\n";
    for (int i = 0; i < 31; ++i) {
      heads.push_back(std::make_unique<RawClient>(service_->port()));
      heads.back()->Send(
          "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
          "Accept: application/json, text/event-stream\r\nContent-Length: 1048576\r\n" +
          identity + "\r\n");
    }
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Write("held-budget-writer"), 200) << "write " << i;
  for (auto& head : heads) EXPECT_FALSE(head->ReadUntil("HTTP/1.1 503", std::chrono::milliseconds(1)));
}

}  // namespace hostile_frame_test_cc
}  // namespace
}  // namespace app
