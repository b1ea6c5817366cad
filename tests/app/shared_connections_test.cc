// What one peer may take of what all connections share, against the real
// binary: the connection table and the descriptors, the bytes of heads and
// bodies, and the log. Another user's new connections, reads and writes are
// answered during each attack, and memory comes back after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/library_calls.h"
#include "app/service_process.h"
#include "app/shared_service.h"
#include "http/raw_client.h"
#include "support/proc_status.h"
#include "util/json.h"

namespace app {
namespace {
namespace shared_connections_test_cc {

using http::testing::RawClient;
using testing::ServiceProcess;
using testing::User;

class SharedConnectionsE2E : public testing::SharedServiceTest {};

std::string Language(ServiceProcess& service, const std::string& uid) {
  auto res = service.Client().Get("/settings", User(uid));
  if (!res) return "";
  util::Result<util::Json> settings = util::ParseJson(res->body);
  return settings && settings->is_object() ? settings->value("tmdbLanguage", "") : "";
}

std::string Head(const std::string& method, const std::string& path, const std::string& uid, size_t length) {
  return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: " + uid +
         "\r\nX-Wq-Device-Id: d1\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) +
         "\r\n\r\n";
}

// Another user's read, write and health check, each on a new connection;
// "" when all are answered 200, else what went wrong.
std::string OthersServed(ServiceProcess& service, const std::string& uid) {
  // Far longer than any of them takes unattacked, far shorter than the
  // deadline of a head that never ends.
  httplib::Client client = service.Client();
  client.set_read_timeout(std::chrono::seconds(5));
  auto read = client.Get("/settings", User(uid));
  if (!read || read->status != 200) return "read: " + (read ? std::to_string(read->status) : std::string("no answer"));
  auto write = client.Patch("/settings", User(uid), R"({"tmdbLanguage":"en-GB"})", "application/json");
  if (!write || write->status != 200) {
    return "write: " + (write ? std::to_string(write->status) : std::string("no answer"));
  }
  auto health = client.Get("/healthz");
  if (!health || health->status != 200) {
    return "health: " + (health ? std::to_string(health->status) : std::string("no answer"));
  }
  return "";
}

long Rss(ServiceProcess& service) { return testsupport::ProcStatus(service.pid(), "VmRSS"); }

// Waits for resident memory to come back within `slack` KiB of `start`;
// the last figure.
long SettledRss(ServiceProcess& service, long start, long slack) {
  long now = Rss(service);
  for (int i = 0; i < 50 && now - start >= slack; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    now = Rss(service);
  }
  return now;
}

TEST_F(SharedConnectionsE2E, HeadsWrittenInPiecesAreAnsweredWhole) {
  const std::string body = R"({"tmdbLanguage":"ja-JP"})";
  const std::string write = Head("PATCH", "/settings", "pieces", body.size()) + body;
  const std::string padded =
      "GET /settings HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: pieces\r\nX-Wq-Device-Id: d1\r\n"
      "X-Pad: " +
      std::string(3000, 'p') + "\r\n\r\n";
  const size_t start_line = write.find("\r\n") + 2;
  const std::string read =
      "GET /settings HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: pieces\r\nX-Wq-Device-Id: d1\r\n\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    int answers;
  } cases[] = {
      {"a write cut after its start line", {write.substr(0, start_line), write.substr(start_line)}, 1},
      {"a 3 KB head cut at a segment's size", {padded.substr(0, 1448), padded.substr(1448)}, 1},
      {"the second of two pipelined heads cut",
       {read + write.substr(0, start_line + 20), write.substr(start_line + 20)},
       2},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(service_->Client()
                  .Patch("/settings", User("pieces"), R"({"tmdbLanguage":"en-GB"})", "application/json")
                  ->status,
              200);
    RawClient client(service_->port());
    for (const std::string& piece : c.pieces) {
      client.Send(piece);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string& got = client.received();
    auto answered = [&] {
      int n = 0;
      for (size_t at = got.find("HTTP/1.1 "); at != std::string::npos; at = got.find("HTTP/1.1 ", at + 1)) ++n;
      return n;
    };
    for (int i = 0; i < 50 && !(answered() >= c.answers && got.ends_with("}")); ++i) {
      client.ReadUntil(std::string(1, '\0'), std::chrono::milliseconds(100));
    }
    int ok = 0;
    for (size_t at = got.find("HTTP/1.1 200"); at != std::string::npos; at = got.find("HTTP/1.1 200", at + 1)) ++ok;
    EXPECT_EQ(ok, c.answers) << c.name << ": " << got.substr(0, 300);
    EXPECT_EQ(got.find("HTTP/1.1 4"), std::string::npos) << c.name << ": " << got.substr(0, 300);
    if (c.pieces.back().find("ja-JP") != std::string::npos) {
      EXPECT_EQ(Language(*service_, "pieces"), "ja-JP") << c.name;
    }
  }
}

// Thousands of connections sending large heads without their end hold a
// bounded part of memory.
TEST_F(SharedConnectionsE2E, PartialHeadsOfThousandsOfConnectionsStayInTheBudget) {
  ASSERT_EQ(OthersServed(*service_, "heads-other"), "");
  const long start = Rss(*service_);
  std::string fields;
  while (fields.size() < 60000) fields += "X-Pad: " + std::string(5000, 'p') + "\r\n";
  std::vector<std::unique_ptr<RawClient>> heads;
  for (int i = 0; i < 2000; ++i) {
    heads.push_back(std::make_unique<RawClient>(service_->port()));
    heads.back()->Send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields);
  }
  EXPECT_EQ(OthersServed(*service_, "heads-other"), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long during = Rss(*service_);
  EXPECT_LT(during - start, 64 << 10) << "resident memory grew from " << start << " KiB to " << during << " KiB";
  heads.clear();
  const long after = SettledRss(*service_, start, 64 << 10);
  EXPECT_LT(after - start, 64 << 10) << "resident memory stayed at " << after << " KiB from " << start << " KiB";
}

// 256 users each holding one body as large as a write takes: another
// user's small write still finds room.
TEST_F(SharedConnectionsE2E, ManyUsersHoldingBodiesLeaveRoomForAnothersWrite) {
  std::vector<std::unique_ptr<RawClient>> holders;
  for (int i = 0; i < 256; ++i) {
    holders.push_back(std::make_unique<RawClient>(service_->port()));
    holders.back()->Send(Head("PATCH", "/settings", "holder-" + std::to_string(i), 65536) + std::string(65535, ' '));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Larger than what the holders leave of the whole budget.
  const std::string write = R"({"tmdbLanguage":"en-GB")" + std::string(1000, ' ') + "}";
  for (int i = 0; i < 20; ++i) {
    auto res = service_->Client().Patch("/settings", User("small-writer"), write, "application/json");
    ASSERT_TRUE(res) << "write " << i;
    EXPECT_EQ(res->status, 200) << "write " << i << ": " << res->body;
  }
}

// Requests with paths of 60,000 bytes, refused, take a bounded part of the
// log.
TEST_F(SharedConnectionsE2E, RefusalsWithLongPathsTakeLittleOfTheLog) {
  const size_t before = service_->Output().size();
  const std::string path = "/" + std::string(60000, 'a');
  for (int i = 0; i < 500; ++i) {
    RawClient client(service_->port());
    client.Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(client.ReadUntil("\r\n\r\n")) << i;
    ASSERT_TRUE(client.received().starts_with("HTTP/1.1 4")) << i << ": " << client.received().substr(0, 100);
  }
  EXPECT_EQ(OthersServed(*service_, "log-other"), "");
  const size_t written = service_->Output().size() - before;
  EXPECT_LT(written, 200u << 10) << written << " bytes of log";
}

// One peer opens more connections than the service has descriptors for and
// keeps them: the service's table fits its descriptors, the connections
// that wait longest make room for new ones, and others are served.
TEST(SharedConnectionsOwnService, OnePeerHoldingEveryDescriptorLeavesOthersServed) {
  ServiceProcess service({}, 0, std::nullopt, 1024);
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  ASSERT_EQ(OthersServed(service, "crowded-other"), "");
  const long start = Rss(service);
  std::vector<std::unique_ptr<RawClient>> crowd;
  for (int i = 0; i < 1200; ++i) {
    crowd.push_back(std::make_unique<RawClient>(service.port()));
    crowd.back()->Send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int round = 0; round < 5; ++round) {
    const std::string output = service.Output();
    ASSERT_EQ(OthersServed(service, "crowded-other"), "")
        << "round " << round << "\n"
        << output.substr(output.size() - std::min<size_t>(output.size(), 2000));
    // The crowd keeps its connections busy with a small write each.
    for (auto& c : crowd) c->Send("X-A: b\r\n");
  }
  crowd.clear();
  const long after = SettledRss(service, start, 64 << 10);
  EXPECT_LT(after - start, 64 << 10) << "resident memory stayed at " << after << " KiB from " << start << " KiB";
  EXPECT_EQ(OthersServed(service, "crowded-other"), "");
}

}  // namespace shared_connections_test_cc
}  // namespace
}  // namespace app
