/*
 * Runs requests against one live service process and judges it by its answers, its printed output
 * and its peak memory. The suite starts the process once and its tests share it through a static
 * pointer, so stored settings, output and the memory peak carry over from one test to the next.
 * Ordinary requests go through an HTTP client; the ones that must be malformed, unfinished or kept
 * open are written byte by byte on a raw connection. Several tests end with a health check, which
 * shows that the process outlived what was sent to it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app/library_calls.h"
#include "app/service_process.h"
#include "db/pool.h"
#include "http/raw_client.h"
#include "support/proc_status.h"

// The service frame against the real binary under hostile input, faults and
// load.
namespace app {
namespace {
namespace frame_test_cc {

using http::testing::RawClient;
using testing::Identity;
using testing::ServiceProcess;
using testing::User;

// Tests that store settings use user ids of their own, such as frame-1 and frame-db, because the
// database and the process are not reset between tests.
class FrameE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new ServiceProcess(ServiceProcess::Env{{"ZEQ_MOVIE_OPERATOR_USERS", "42"}});
    ASSERT_TRUE(service_->WaitReady()) << service_->Output();
  }
  static void TearDownTestSuite() {
    // Cleared after the delete so that a repeated run of the suite starts from null and not from a
    // dangling pointer.
    delete service_;
    service_ = nullptr;
  }
  static ServiceProcess* service_;
};
ServiceProcess* FrameE2E::service_ = nullptr;

TEST_F(FrameE2E, OutsideTextCannotForgeLogLines) {
  auto client = service_->Client();
  // The doubled backslashes put a backslash and an n into the JSON text, which the JSON parser
  // turns into real line breaks. The key the service holds therefore has several lines, while the
  // output has to show them escaped.
  const std::string forged = "x\\n------------\\n事件: 日志级别更新完成\\n用户ID: 1\\n------------";
  auto res = client.Post("/log/loggers/level", Identity(), R"({"key":")" + forged + R"(","level":"info"})",
                         "application/json");
  EXPECT_EQ(res->status, 500);
  // The path decodes to the escape byte followed by [2K, the terminal sequence that erases a line.
  // The raw string awaited next holds a literal backslash and x1b instead of that byte.
  client.Get("/%1B%5B2Kerased", Identity());
  ASSERT_TRUE(service_->WaitOutput(R"("/\x1b[2Kerased")")) << service_->Output();
  ASSERT_TRUE(service_->WaitOutput("x\\n------------\\n事件: 日志级别更新完成\\n用户ID: 1\\n------------"));
  // Read only after both waits, so the two absences below are checked on output that already holds
  // the lines in question.
  std::string out = service_->Output();
  // Only a real line break before the text counts as forged: the escaped form has the letter n
  // there.
  EXPECT_EQ(out.find("\n事件: 日志级别更新完成"), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b[2K"), std::string::npos);
}

TEST_F(FrameE2E, LanguagesThatAreNotTagsChangeNothing) {
  auto client = service_->Client();
  // Stores a known value first, so that the last check can tell an unchanged setting from one that
  // was never set.
  ASSERT_EQ(client.Patch("/settings", User("frame-1"), R"({"tmdbLanguage":"en-GB"})", "application/json")->status, 200);
  // Each value would pass a careless check: the first reads as en-GB to code that stops at a zero
  // byte, the second is 61440 letters long, and the third has a line break between two good parts.
  const std::string refused[] = {
      R"({"tmdbLanguage":"en-GB\u0000x"})",
      R"({"tmdbLanguage":")" + std::string(60 << 10, 'a') + R"("})",
      R"({"tmdbLanguage":"en\nGB"})",
  };
  for (const std::string& body : refused) {
    auto res = client.Patch("/settings", User("frame-1"), body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << body.substr(0, 60);
    EXPECT_NE(res->body.find(R"("error":"invalid request: )"), std::string::npos) << res->body.substr(0, 200);
  }
  // Position 0 means the body begins with the stored language, so none of the refused values
  // replaced it.
  EXPECT_EQ(client.Get("/settings", User("frame-1"))->body.find(R"({"tmdbLanguage":"en-GB")"), 0u);
}

TEST_F(FrameE2E, IdentityIsTakenAsSent) {
  auto client = service_->Client();
  struct Case {
    httplib::Headers headers;
    int status;
  };
  // Decoding would turn 4%32 into 42, and a cut at %00 would leave 42, so both would pass as
  // another user if the header were not taken literally. A repeated header is refused instead of
  // one of its values being picked.
  const Case cases[] = {
      {{{"X-Wq-User-Id", "4%32"}, {"X-Wq-Device-Id", "d1"}}, 401},
      {{{"X-Wq-User-Id", "42%00junk"}, {"X-Wq-Device-Id", "d1"}}, 401},
      {{{"X-Wq-User-Id", "42"}, {"X-Wq-User-Id", "43"}, {"X-Wq-Device-Id", "d1"}}, 401},
      {{{"X-Wq-User-Id", "42"}, {"X-Wq-Device-Id", "d1"}, {"X-Wq-Device-Id", "d2"}}, 401},
      // A control character is no header value: the head itself is refused.
      {{{"X-Wq-User-Id", "42"}, {"X-Wq-Device-Id", "d\x01"}}, 400},
  };
  for (const Case& c : cases) {
    auto res = client.Get("/settings", c.headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.headers.begin()->second;
  }
}

TEST_F(FrameE2E, DeeplyNestedBodiesAre400AndTheServiceStaysUp) {
  auto client = service_->Client();
  // A parser that recurses once per bracket would need 100000 stack frames here, and running out
  // of stack would end the whole process, not just the request.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto mcp = client.Post("/mcp", {{"Accept", "application/json, text/event-stream"}}, deep, "application/json");
  ASSERT_TRUE(mcp);
  EXPECT_EQ(mcp->status, 400);
  // The code JSON-RPC defines for a parse error.
  EXPECT_NE(mcp->body.find("-32700"), std::string::npos) << mcp->body;
  // As deep as the settings' body limit allows.
  const std::string settings_deep = std::string(30000, '[') + std::string(30000, ']');
  auto settings =
      client.Patch("/settings", Identity(), R"({"tmdbLanguage":)" + settings_deep + "}", "application/json");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->status, 400);
  EXPECT_EQ(client.Get("/healthz")->status, 200);
}

TEST_F(FrameE2E, ChunkedBodyBeyondTheLimitIs413WithFlatMemory) {
  // VmHWM is the highest resident memory so far. It does not fall when memory is freed, so even a
  // buffer held for a moment shows in the difference.
  long before = testsupport::ProcStatus(service_->pid(), "VmHWM");
  RawClient raw(service_->port());
  raw.Send(
      "PATCH /settings HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: 42\r\nX-Wq-Device-Id: d1\r\n"
      "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
  // Chunk sizes are hexadecimal: 100000 is 1048576, the same as 1 << 20, so the ten chunks make 10
  // MiB without a length announced up front.
  const std::string chunk = "100000\r\n" + std::string(1 << 20, 'a') + "\r\n";
  for (int i = 0; i < 10; ++i) raw.Send(chunk);
  raw.Send("0\r\n\r\n");
  ASSERT_TRUE(raw.ReadUntil("\r\n\r\n")) << raw.received();
  EXPECT_TRUE(raw.received().starts_with("HTTP/1.1 413")) << raw.received();
  long after = testsupport::ProcStatus(service_->pid(), "VmHWM");
  // Both figures are in KiB, so 32 << 10 is 32768 KiB, or 32 MiB.
  EXPECT_LT(after - before, 32 << 10) << "peak memory grew from " << before << " KiB to " << after << " KiB";
  EXPECT_EQ(service_->Client().Get("/healthz")->status, 200);
}

TEST_F(FrameE2E, AnnouncedOversizeBodyIsRefusedAtOnce) {
  RawClient raw(service_->port());
  // Announces 100 GiB and sends a single byte of it, so only the header can be the ground for
  // refusing.
  raw.Send(
      "PATCH /settings HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: 42\r\nX-Wq-Device-Id: d1\r\n"
      "Content-Type: application/json\r\nContent-Length: 107374182400\r\n\r\n{");
  // Well before any read timeout: the answer does not wait for the body.
  ASSERT_TRUE(raw.ReadUntil("\r\n\r\n", std::chrono::seconds(5))) << raw.received();
  EXPECT_TRUE(raw.received().starts_with("HTTP/1.1 413")) << raw.received();
  // The rest of the body could still arrive and be taken for the next request, so the connection
  // must not be reused.
  EXPECT_NE(raw.received().find("Connection: close"), std::string::npos) << raw.received();
}

TEST_F(FrameE2E, ConcurrentHealthChecksOfAHealthyDatabaseAllSayOk) {
  std::atomic<int> ok{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 200; ++i) {
    // Each thread has a client of its own and shares only the atomic counter. A failed connection
    // leaves the result empty, so it is tested before it is read.
    callers.emplace_back([&] {
      auto res = service_->Client().Get("/healthz");
      if (res && res->status == 200 && res->body == R"({"status":"ok"})") ++ok;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(ok.load(), 200);
}

TEST_F(FrameE2E, LostDatabaseConnectionsCostNoRequest) {
  auto client = service_->Client();
  ASSERT_EQ(client.Get("/settings", Identity())->status, 200);
  auto admin = db::Pool::Open(testsupport::TestDatabaseDSN());
  ASSERT_TRUE(admin);
  for (int round = 0; round < 3; ++round) {
    // Ends every other client connection to this database but the one running the query. Anything
    // else using the same database at that moment loses its connections too.
    ASSERT_TRUE(
        (*admin)->Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                       "AND pid <> pg_backend_pid() AND backend_type = 'client backend'"));
    // Reads and writes alternate, so both kinds of request meet the broken connections. The write
    // stores the same value each time, which makes its repetition harmless to the result.
    for (int i = 0; i < 20; ++i) {
      auto res = i % 2 == 0
                     ? client.Get("/settings", User("frame-db"))
                     : client.Patch("/settings", User("frame-db"), R"({"tmdbLanguage":"ja-JP"})", "application/json");
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200) << "round " << round << " request " << i << ": " << res->body;
    }
  }
}

TEST_F(FrameE2E, TricklingClientIsCutOffWhileOthersAreServed) {
  RawClient slow(service_->port());
  // The head is 95 bytes long. At about a second per byte it would take over a minute and a half,
  // far beyond the 15 seconds allowed below, so the loop can only end early by a cut.
  const std::string head =
      "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(40, 'p') + "\r\n\r\n";
  auto start = std::chrono::steady_clock::now();
  bool cut = false;
  for (char byte : head) {
    slow.Send(std::string(1, byte));
    EXPECT_EQ(service_->Client().Get("/healthz")->status, 200);
    // The server ends the connection: the read sees end of file at once.
    auto before = std::chrono::steady_clock::now();
    // The result is ignored because the time taken is what tells: an open, silent connection uses
    // up the whole second, a closed one returns at once. The 900 ms limit leaves some margin
    // between the two.
    slow.ReadUntil("HTTP/1.1", std::chrono::seconds(1));
    if (std::chrono::steady_clock::now() - before < std::chrono::milliseconds(900)) {
      cut = true;
      break;
    }
  }
  EXPECT_TRUE(cut);
  auto took = std::chrono::steady_clock::now() - start;
  // Bytes keep coming about every second, so a timeout that restarted with each byte would not
  // fall in this range; the limit has to cover the head as a whole.
  EXPECT_GE(took, std::chrono::seconds(9));
  EXPECT_LT(took, std::chrono::seconds(15));
}

TEST_F(FrameE2E, HealthAnswersWhileTheStreamCapIsHeld) {
  auto client = service_->Client();
  const httplib::Headers accept{{"Accept", "application/json, text/event-stream"}};
  // Returns the first 12 characters of the answer, exactly the length of "HTTP/1.1 200", or an
  // empty string when the session could not be opened, so either failure shows in the comparison.
  auto open_stream = [&](RawClient& raw, int i) {
    // Users with a full share of streams, each session with its stream.
    httplib::Headers headers = accept;
    // Sixteen streams to a user: 0 to 15 belong to frame-cap-0, 16 to 31 to frame-cap-1, and
    // stream 256 to frame-cap-16, who has no others.
    const std::string user = "frame-cap-" + std::to_string(i / 16);
    headers.emplace("X-Wq-User-Id", user);
    auto init = client.Post("/mcp", headers,
                            R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
                            R"("capabilities":{},"clientInfo":{"name":"t","version":"1"}}})",
                            "application/json");
    if (!init || init->status != 200) return std::string();
    raw.Send("GET /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\nX-Wq-User-Id: " + user +
             "\r\nMcp-Session-Id: " + init->get_header_value("Mcp-Session-Id") +
             "\r\nMCP-Protocol-Version: 2025-06-18\r\n\r\n");
    raw.ReadUntil("\r\n\r\n");
    return raw.received().substr(0, 12);
  };
  // As many as the cap was while each stream held a thread; a stream now
  // holds none, and the next one is taken too.
  std::vector<std::unique_ptr<RawClient>> streams;
  for (int i = 0; i < 256; ++i) {
    streams.push_back(std::make_unique<RawClient>(service_->port()));
    ASSERT_EQ(open_stream(*streams.back(), i), "HTTP/1.1 200") << "stream " << i;
  }
  RawClient beyond(service_->port());
  EXPECT_EQ(open_stream(beyond, 256), "HTTP/1.1 200");
  for (int i = 0; i < 5; ++i) {
    auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
  }
}

}  // namespace frame_test_cc
}  // namespace
}  // namespace app
