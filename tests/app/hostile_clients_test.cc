// Clients that try to wear the HTTP frame down, against the real binary:
// slow and half-sent requests, ambiguous framing, bodies beyond their
// bounds, thousands of connections and streams, and sessions of others.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/library_calls.h"
#include "app/mcp_requests.h"
#include "app/service_process.h"
#include "app/shared_service.h"
#include "http/raw_client.h"
#include "support/fake_tmdb.h"
#include "support/proc_status.h"
#include "support/temp_dir.h"
#include "util/json.h"

namespace app {
namespace {
namespace hostile_clients_test_cc {

using http::testing::RawClient;
using testing::Place;
using testing::ServiceProcess;
using testing::User;
using Clock = std::chrono::steady_clock;

// Each test uses user ids of its own, so that settings or streams left by one do not reach the
// checks of another. Keep that up when adding tests.
class HostileClientsE2E : public testing::SharedServiceTest {};

// Returns an empty string when there is no answer, no valid JSON, no object or no such key. A
// comparison with a real language then fails with a message instead of ending the test in an
// exception.
std::string Language(ServiceProcess& service, const std::string& uid) {
  auto res = service.Client().Get("/settings", User(uid));
  if (!res) return "";
  util::Result<util::Json> settings = util::ParseJson(res->body);
  return settings && settings->is_object() ? settings->value("tmdbLanguage", "") : "";
}

// Builds a whole request, valid on its own, with the length taken from the body. It has to be
// valid: hidden behind another request, it must change the language if the server ever takes it
// for a second one.
std::string SettingsPatch(const std::string& uid, const std::string& language) {
  std::string body = R"({"tmdbLanguage":")" + language + R"("})";
  return "PATCH /settings HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: " + uid +
         "\r\nX-Wq-Device-Id: d1\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// Reads until the server closes the connection or `limit` passes.
std::string ReadToClose(RawClient& raw, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  // The marker starts with a NUL byte, which no expected answer contains, so the read does not
  // stop early. The byte is built separately because a plain literal would end at it. The result
  // is dropped, since not finding the marker is the normal outcome.
  raw.ReadUntil(std::string(1, '\0') + "never", limit);
  return raw.received();
}

TEST_F(HostileClientsE2E, AmbiguousFramingIsRefusedAndNeverActedOn) {
  // The starting value is en-GB and every case tries to write ja-JP, so any change of the language
  // shows that a refused request was acted on.
  ASSERT_EQ(
      service_->Client().Patch("/settings", User("victim"), R"({"tmdbLanguage":"en-GB"})", "application/json")->status,
      200);
  // In the cases that carry both framings the visible body is 0, CRLF, CRLF: five bytes, just what
  // Content-Length: 5 announces. Both readings end at the same place, and this request comes next
  // under either of them.
  const std::string hidden = SettingsPatch("victim", "ja-JP");
  // Ends without the blank line and without an identity, because each case adds its own identity
  // and framing headers.
  const std::string head = "PATCH /settings HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-Device-Id: d1\r\n";
  const std::string body = R"({"tmdbLanguage":"ja-JP"})";
  // The body is 24 bytes long. With the differing length of 3, the other 21 would be left over as
  // the start of a next request.
  const std::string length = std::to_string(body.size());
  struct Case {
    const char* name;
    std::string request;
    const char* status;
  } cases[] = {
      {"length and chunked",
       head + "X-Wq-User-Id: victim\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + hidden,
       "HTTP/1.1 400"},
      {"chunked and length",
       head + "X-Wq-User-Id: victim\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n" + hidden,
       "HTTP/1.1 400"},
      {"differing lengths",
       head + "X-Wq-User-Id: victim\r\nContent-Length: " + length + "\r\nContent-Length: 3\r\n\r\n" + body,
       "HTTP/1.1 400"},
      {"space before the colon", head + "X-Wq-User-Id : victim\r\nContent-Length: " + length + "\r\n\r\n" + body,
       "HTTP/1.1 400"},
      {"bare LF in a header", head + "X-Foo: a\nX-Wq-User-Id: victim\r\nContent-Length: " + length + "\r\n\r\n" + body,
       "HTTP/1.1 400"},
      {"bad chunk size",
       head + "X-Wq-User-Id: victim\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n" + body + "\r\n0\r\n\r\n",
       "HTTP/1.1 400"},
      {"unknown coding", head + "X-Wq-User-Id: victim\r\nTransfer-Encoding: xchunked\r\n\r\n" + body, "HTTP/1.1 501"},
      // A gateway that drops the folded line reads no body and then the
      // hidden request.
      {"folded coding", head + "X-Wq-User-Id: victim\r\nTransfer-Encoding:\r\n chunked\r\n\r\n0\r\n\r\n" + hidden,
       "HTTP/1.1 400"},
      {"coding after chunked", head + "X-Wq-User-Id: victim\r\nTransfer-Encoding: chunked, gzip\r\n\r\n" + body,
       "HTTP/1.1 501"},
      // A folded line is one value: the identity "victim x" is no user's.
      {"folded identity", head + "X-Wq-User-Id: victim\r\n x\r\nContent-Length: " + length + "\r\n\r\n" + body,
       "HTTP/1.1 401"},
  };
  // Each case needs a fresh connection, because the server must close it after refusing.
  for (const Case& c : cases) {
    RawClient raw(service_->port());
    raw.Send(c.request);
    // Reading on to the close, not just to the end of the first head, is what lets a second answer
    // show up.
    std::string got = ReadToClose(raw);
    EXPECT_TRUE(got.starts_with(c.status)) << c.name << ": " << got;
    // The search starts at index 1 to pass over the status line at index 0; any later match is the
    // answer to a second request.
    EXPECT_EQ(got.find("HTTP/1.1", 1), std::string::npos) << c.name << ": a second answer\n" << got;
    EXPECT_NE(got.find("Connection: close"), std::string::npos) << c.name << ": " << got;
    // Checked after every case, so that a failure names the framing that got through.
    EXPECT_EQ(Language(*service_, "victim"), "en-GB") << c.name;
  }
}

TEST_F(HostileClientsE2E, HalfSentHeadsLeaveOthersServed) {
  // Holding the clients here keeps all the connections open while the other requests are timed.
  std::vector<std::unique_ptr<RawClient>> halves;
  for (int i = 0; i < 1100; ++i) {
    halves.push_back(std::make_unique<RawClient>(service_->port()));
    ASSERT_TRUE(halves.back()->connected()) << i;
    // The blank line that would end the head is missing, so the server has to go on waiting for
    // more.
    halves.back()->Send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }
  auto start = Clock::now();
  auto res = service_->Client().Get("/healthz");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  // The health check has no body and no user. This write has both, and so shows that more of the
  // service than its simplest route still works.
  auto patch =
      service_->Client().Patch("/settings", User("half-heads"), R"({"tmdbLanguage":"en-GB"})", "application/json");
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->status, 200);
}

TEST_F(HostileClientsE2E, SlowSendersLeaveOtherUsersWritesServed) {
  // Anonymous chunked bodies to /mcp that stall near their bound, one digit
  // of a chunk size now and then.
  std::vector<std::unique_ptr<RawClient>> slow;
  // The chunk size F0000 is 983,040 bytes and matches the spaces that follow, so the framing is
  // valid and the server is left waiting for the next size line. The 17 bodies together come to
  // almost 16 MiB.
  for (int i = 0; i < 17; ++i) {
    slow.push_back(std::make_unique<RawClient>(service_->port()));
    slow.back()->Send(
        "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Accept: application/json, text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\nF0000\r\n" +
        std::string(0xF0000, ' ') + "\r\n");
  }
  auto until = Clock::now() + std::chrono::seconds(14);
  int writes = 0;
  // Every round sleeps half a second, so 14 seconds allow at most 28 writes.
  while (Clock::now() < until) {
    // Each digit lengthens a chunk size line that never ends, which keeps the connection active
    // without completing anything. The result of Send is dropped because the server may already
    // have given up on the request.
    for (auto& s : slow) s->Send("1");
    auto start = Clock::now();
    // The language alternates so that each write changes the stored value and does not repeat it.
    auto res = service_->Client().Patch("/settings", User("slow-senders"),
                                        writes % 2 == 0 ? R"({"tmdbLanguage":"en-GB"})" : R"({"tmdbLanguage":"ja-JP"})",
                                        "application/json");
    ASSERT_TRUE(res) << "write " << writes;
    EXPECT_EQ(res->status, 200) << "write " << writes << ": " << res->body;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << "write " << writes;
    ++writes;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // The stalled bodies have run out of time.
  for (auto& s : slow) EXPECT_TRUE(s->ReadUntil("HTTP/1.1 ", std::chrono::seconds(2))) << s->received();
}

TEST_F(HostileClientsE2E, SlowBodiesOnGetHoldLittleMemory) {
  // The kernel gives VmRSS in KiB. It is read before any connection opens, so the difference is
  // what the slow bodies add.
  long before = testsupport::ProcStatus(service_->pid(), "VmRSS");
  std::vector<std::unique_ptr<RawClient>> slow;
  // Each request announces 1 MiB and sends half of it, so no body is ever complete. Together 150
  // MiB are sent, while the limit below is 50 MiB: a server that kept the bodies would go far over
  // it.
  for (int i = 0; i < 300; ++i) {
    slow.push_back(std::make_unique<RawClient>(service_->port()));
    slow.back()->Send(
        "GET /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\nContent-Length: 1048576\r\n\r\n" +
        std::string(512 << 10, 'x'));
  }
  // Gives the server time to take in whatever it is going to hold; measured at once, the growth
  // could be missed.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  long after = testsupport::ProcStatus(service_->pid(), "VmRSS");
  EXPECT_LT(after - before, 50 << 10) << "resident memory grew from " << before << " KiB to " << after << " KiB";
  // The answers are read only after the memory is measured. A 413 has to arrive although the rest
  // of the body never does.
  for (auto& s : slow) {
    EXPECT_TRUE(s->ReadUntil("\r\n\r\n", std::chrono::seconds(5)));
    EXPECT_TRUE(s->received().starts_with("HTTP/1.1 413")) << s->received().substr(0, 100);
  }
}

TEST_F(HostileClientsE2E, TheClientReadsTheRefusalOfABodyBeyondItsBound) {
  const std::string big(5'000'000, 'x');
  const std::string head =
      "PATCH /settings HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: big\r\nX-Wq-Device-Id: d1\r\n"
      "Content-Type: application/json\r\n";
  // The size line is hexadecimal: 5,000,000 becomes 4c4b40. It must match the data, or the request
  // would be refused for its framing and not for its size.
  const std::string chunked_body = fmt::format("{:x}\r\n", big.size()) + big + "\r\n0\r\n\r\n";
  struct Case {
    const char* name;
    std::string request;
  } cases[] = {
      {"announced", head + "Content-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big},
      {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n" + chunked_body},
  };
  for (const Case& c : cases) {
    // Whether a close overtakes the client's sending is a matter of timing, so one good run proves
    // little. A server that closes with data still unread makes TCP send a reset, which can cost
    // the client the answer.
    for (int i = 0; i < 20; ++i) {
      RawClient raw(service_->port());
      // All of it is sent before anything is read, as a plain client does,
      // a piece at a time as it comes from a file: a client whose sending
      // fails reads no answer.
      constexpr size_t kPiece = 64 << 10;
      bool sent = true;
      // The announced request takes 77 pieces, so sending lasts at least 15 ms, long enough for
      // the refusal to come while data is still on its way. The last substr is shorter than a
      // piece.
      for (size_t at = 0; sent && at < c.request.size(); at += kPiece) {
        sent = raw.Send(c.request.substr(at, kPiece));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      EXPECT_TRUE(sent) << c.name << " " << i << ": the connection was closed while the client sent";
      ASSERT_TRUE(raw.ReadUntil("\r\n\r\n")) << c.name << " " << i << ": " << raw.received();
      EXPECT_TRUE(raw.received().starts_with("HTTP/1.1 413")) << c.name << " " << i << ": " << raw.received();
    }
  }
}

TEST_F(HostileClientsE2E, ContinueOnlyForABodyWithinItsBound) {
  const std::string head =
      "PATCH /settings HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: expect\r\nX-Wq-Device-Id: d1\r\n"
      "Content-Type: application/json\r\nExpect: 100-continue\r\n";
  RawClient over(service_->port());
  // No body follows. The first thing the client reads must be the final 413 and not an interim
  // 100, which would invite five megabytes.
  over.Send(head + "Content-Length: 5000000\r\n\r\n");
  ASSERT_TRUE(over.ReadUntil("\r\n\r\n")) << over.received();
  EXPECT_TRUE(over.received().starts_with("HTTP/1.1 413")) << over.received();

  const std::string body = R"({"tmdbLanguage":"ja-JP"})";
  RawClient within(service_->port());
  // Only the head goes out. The body is held back until the 100 has arrived, as the Expect header
  // promises.
  within.Send(head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
  ASSERT_TRUE(within.ReadUntil("\r\n\r\n")) << within.received();
  EXPECT_TRUE(within.received().starts_with("HTTP/1.1 100 Continue\r\n\r\n")) << within.received();
  within.Send(body);
  // The interim answer came first on the same connection, so the search is for the final status
  // line. Reading the language back then shows that the delayed body was applied.
  EXPECT_TRUE(within.ReadUntil("HTTP/1.1 200")) << within.received();
  EXPECT_EQ(Language(*service_, "expect"), "ja-JP");
}

TEST_F(HostileClientsE2E, ThousandsOfIdleConnectionsAndStreamsHoldFewThreads) {
  // The other user's first request sets its services up; the one timed
  // comes after the crowd.
  ASSERT_TRUE(service_->Client().Get("/settings", User("crowd-other")));
  std::vector<std::unique_ptr<RawClient>> streams;
  // The 400 streams are spread over 25 users, 16 for each. All requests are sent before any answer
  // is read, so the streams open together.
  for (int i = 0; i < 400; ++i) {
    streams.push_back(std::make_unique<RawClient>(service_->port()));
    streams.back()->Send("GET /medialib/status/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: crowd-" +
                         std::to_string(i % 25) + "\r\nX-Wq-Device-Id: d1\r\n\r\n");
  }
  for (size_t i = 0; i < streams.size(); ++i) {
    ASSERT_TRUE(streams[i]->ReadUntil("\r\n\r\n")) << "stream " << i;
    ASSERT_TRUE(streams[i]->received().starts_with("HTTP/1.1 200")) << "stream " << i << ": " << streams[i]->received();
  }
  // These connections send nothing at all; they only have to be accepted and held.
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 2000; ++i) {
    idle.push_back(std::make_unique<RawClient>(service_->port()));
    ASSERT_TRUE(idle.back()->connected()) << i;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // About 2,400 connections are open at this point, so a thread for each of them, or even for each
  // stream, would go far beyond 64.
  EXPECT_LE(testsupport::ProcStatus(service_->pid(), "Threads"), 64);
  auto start = Clock::now();
  auto res = service_->Client().Get("/settings", User("crowd-other"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));
  // Each user keeps its share.
  RawClient beyond(service_->port());
  // Streams 0, 25 and so on up to 375 belong to crowd-0 and are still open in the vector. This is
  // that user's seventeenth, and it is refused with 429.
  beyond.Send(
      "GET /medialib/status/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: crowd-0\r\n"
      "X-Wq-Device-Id: d1\r\n\r\n");
  ASSERT_TRUE(beyond.ReadUntil("\r\n\r\n"));
  EXPECT_TRUE(beyond.received().starts_with("HTTP/1.1 429")) << beyond.received();
}

TEST_F(HostileClientsE2E, AnotherUsersRequestOnASessionIsUnknown) {
  // The owner opens a session; then another user tries its id with POST, GET and DELETE, the three
  // methods the MCP endpoint takes. Each gets 404, not 403, so the answer does not reveal that the
  // session exists.
  auto client = service_->Client();
  httplib::Headers owner = {{"Accept", "application/json, text/event-stream"}, {"X-Wq-User-Id", "mcp-owner"}};
  auto init = client.Post("/mcp", owner, testing::kMcpInitialize, "application/json");
  ASSERT_TRUE(init);
  ASSERT_EQ(init->status, 200) << init->body;
  const std::string session = init->get_header_value("Mcp-Session-Id");
  const std::string ping = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
  httplib::Headers other = {
      {"Accept", "application/json, text/event-stream"}, {"X-Wq-User-Id", "mcp-other"}, {"Mcp-Session-Id", session}};
  auto post = client.Post("/mcp", other, ping, "application/json");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 404) << post->body;
  httplib::Headers other_stream = other;
  // Headers is a multimap, so emplace alone would add a second Accept beside the first; the old
  // one has to go before the request asks for a stream only.
  other_stream.erase("Accept");
  other_stream.emplace("Accept", "text/event-stream");
  auto stream = client.Get("/mcp", other_stream);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->status, 404);
  // DELETE is how an MCP client ends its session. If it worked for the other user, the owner's
  // ping below would fail.
  auto end = client.Delete("/mcp", other);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, 404);
  // The owner's session is as it was.
  httplib::Headers mine = owner;
  mine.emplace("Mcp-Session-Id", session);
  auto own = client.Post("/mcp", mine, ping, "application/json");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200) << own->body;
}

TEST_F(HostileClientsE2E, AnEventStreamAnswersAtOnceUnderLoad) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop goes on changing it while the thread starts.
    // Each thread has its own client and user, and its answers are not checked: it is only there
    // to make load.
    load.emplace_back([&, i] {
      auto client = service_->Client();
      while (!stop.load()) {
        client.Patch("/settings", User("load-" + std::to_string(i)), R"({"tmdbLanguage":"en-GB"})", "application/json");
      }
    });
  }
  // The user's first request sets its services up; the streams are timed
  // after it.
  ASSERT_TRUE(service_->Client().Get("/medialib", User("at-once")));
  for (int i = 0; i < 20; ++i) {
    RawClient raw(service_->port());
    // The clock starts once the client has been constructed, so the time covers the request and
    // its answer head, not the setup of the client.
    auto start = Clock::now();
    raw.Send(
        "GET /medialib/status/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: at-once\r\n"
        "X-Wq-Device-Id: d1\r\n\r\n");
    ASSERT_TRUE(raw.ReadUntil("\r\n\r\n"));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(50)) << "stream " << i;
    EXPECT_TRUE(raw.received().starts_with("HTTP/1.1 200")) << raw.received();
  }
  // The load threads leave their loops only when they see this flag, so it must be set before the
  // joins.
  stop = true;
  for (auto& t : load) t.join();
}

// Six libraries whose passes run again and again, as a busy machine's do:
// their users' status streams still answer at once.
TEST(HostileClientsPassesE2E, AnEventStreamAnswersAtOnceWhilePassesRun) {
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  ServiceProcess service(testing::ServiceEnv(tmdb, home.path()));
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  std::vector<std::string> users;
  // Six users get twelve episodes each, 72 files in all. A user's files are in place before its
  // library is created, so the first pass already has them to work on.
  for (int u = 0; u < 6; ++u) {
    users.push_back("passes-" + std::to_string(u));
    for (int e = 1; e <= 12; ++e) {
      Place(home.path() + "/" + users.back(), fmt::format("/Media/Show {}/Season 1/Show {} S01E{:02d}.mkv", u, u, e),
            "feature.mkv");
    }
    ASSERT_EQ(testing::Post(service, users.back(), "/medialib", R"({"path":"/Media"})"), 200);
  }
  std::atomic<bool> stop{false};
  // This thread and the test both read the list of users without a lock. That holds only because
  // the list is complete before the thread starts and is not changed afterwards.
  std::thread rescans([&] {
    while (!stop.load()) {
      // The status of a rescan is not checked; the calls only serve to keep passes coming.
      for (const std::string& uid : users) testing::Post(service, uid, "/medialib/scan");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::vector<std::chrono::milliseconds> heads;
  // The streams go round the six users, ten for each. The pause at the end of each round spreads
  // them over at least three seconds, so they meet the passes at different stages.
  for (int i = 0; i < 60; ++i) {
    RawClient raw(service.port());
    auto start = Clock::now();
    raw.Send("GET /medialib/status/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: " + users[i % users.size()] +
             "\r\nX-Wq-Device-Id: d1\r\n\r\n");
    ASSERT_TRUE(raw.ReadUntil("\r\n\r\n")) << "stream " << i;
    // The cast drops fractions: 49.9 ms counts as 49 and passes a limit of 50, while 50.1 ms
    // counts as 50 and does not.
    heads.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
    EXPECT_TRUE(raw.received().starts_with("HTTP/1.1 200")) << raw.received();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  stop = true;
  rescans.join();
  // A head waits on nothing but the machine: most within 50 ms, none near
  // a second.
  std::sort(heads.begin(), heads.end());
  // With 60 sorted times this is index 30, so at least 31 of them lie under 50 ms. The median is
  // used because a single slow head on a busy machine should not fail the test; the last entry,
  // the slowest, has the wider limit.
  EXPECT_LT(heads[heads.size() / 2], std::chrono::milliseconds(50));
  EXPECT_LT(heads.back(), std::chrono::milliseconds(500));
}

}  // namespace hostile_clients_test_cc
}  // namespace
}  // namespace app
