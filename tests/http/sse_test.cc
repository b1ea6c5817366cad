/*
 * Checks server-sent events from the text of one event up to streams over real connections. A
 * handler opens an SSE on its context, queues events from any side that holds it, and Stream
 * writes them out until the stream is closed or the client leaves. Slot carries the open stream
 * from the server's thread to the test and counts the ends, so tests wait on it instead of
 * sleeping. EventWriter is tested apart, against a writer that records.
 */
#include "http/sse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "http/harness.h"
#include "http/raw_client.h"
#include "http/response.h"

namespace http {
namespace {
namespace sse_test_cc {

using testing::RawClient;
using testing::ServedEngine;

TEST(SSEFormat, WireFormat) {
  struct Case {
    const char* name;
    util::Json data;
    const char* want;
  };
  // Text is sent as it is, with a data line for each of its lines; other values are sent as JSON,
  // with <, > and & escaped. A carriage return becomes the two characters \r, and a line break in
  // an event name becomes \n, because a real one would end the field early.
  const Case cases[] = {
      {"status",
       {{"libraryId", 3}, {"title", "<b>&</b>"}},
       "event:status\ndata:{\"libraryId\":3,\"title\":\"\\u003cb\\u003e\\u0026\\u003c/b\\u003e\"}\n\n"},
      {"list", util::Json::array({1, 2}), "event:list\ndata:[1,2]\n\n"},
      {"text", "line one\nline two", "event:text\ndata:line one\ndata:line two\n\n"},
      {"cr", "a\rb", "event:cr\ndata:a\\rb\n\n"},
      {"number", 42, "event:number\ndata:42\n\n"},
      {"two\nlines\r", "x", "event:two\\nlines\\r\ndata:x\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSSEEvent(c.name, c.data), c.want) << c.name;
}

// An open stream the test can reach from outside the handler.
struct Slot {
  // Guards `sse` and `ended`, which the handler's side writes while the test waits.
  std::mutex mu;
  std::condition_variable cv;
  std::shared_ptr<SSE> sse;
  int ended = 0;

  void Put(std::shared_ptr<SSE> s) {
    std::lock_guard lock(mu);
    sse = std::move(s);
    cv.notify_all();
  }
  // Returns null if no handler has put a stream within ten seconds, so callers must check before
  // using it.
  std::shared_ptr<SSE> Wait() {
    std::unique_lock lock(mu);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return sse != nullptr; });
    return sse;
  }
  void End() {
    std::lock_guard lock(mu);
    ++ended;
    cv.notify_all();
  }
  bool WaitEnded(int n) {
    std::unique_lock lock(mu);
    // At least `n`, so ends that happened before the call, or more of them than asked for, also
    // count.
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return ended >= n; });
  }
};

// The wire text of events n numbered `from` to `to`, both included.
std::string Events(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += FormatSSEEvent("n", i);
  return out;
}

TEST(SSEStream, QueuedMessagesBeyondTenAreDroppedButSnapshotsAreNot) {
  Engine engine;
  engine.Root().GET("/eleven", [](Context& c) {
    auto sse = SSE::NewSSE(c);
    // Nothing is written before Stream is called, so all eleven wait in the queue: ten fit and the
    // eleventh is dropped.
    for (int i = 1; i <= 11; ++i) sse->Send("n", i);
    sse->Close();
    sse->Send("n", 99);  // after Close: dropped
    sse->Stream();
  });
  engine.Root().GET("/snapshot", [](Context& c) {
    auto sse = SSE::NewSSE(c);
    // Snapshots take none of the ten places: all 15 are kept, then 16 to 25 fill the queue and 26
    // to 30 are dropped, which gives events 1 to 25.
    for (int i = 1; i <= 15; ++i) sse->SendNoDrop("n", i);
    for (int i = 16; i <= 30; ++i) sse->Send("n", i);
    // Closing first does not lose what is queued: Stream still writes it and then ends, so the
    // client's Get can return.
    sse->Close();
    sse->Stream();
  });
  engine.Publish();
  ServedEngine served(engine);
  auto client = served.Client();

  auto eleven = client.Get("/eleven");
  EXPECT_EQ(eleven->status, 200);
  EXPECT_EQ(eleven->get_header_value("Content-Type"), "text/event-stream");
  EXPECT_EQ(eleven->get_header_value("Cache-Control"), "no-cache");
  EXPECT_EQ(eleven->get_header_value("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(eleven->body, Events(1, 10));
  EXPECT_EQ(client.Get("/snapshot")->body, Events(1, 25));
}

// Records what a stream writes; `alive` false plays a client that has gone.
class RecordingWriter : public StreamWriter {
 public:
  // Records the data even when the client is gone, so a test can see that a write was tried.
  bool Write(std::string_view data) override {
    written.emplace_back(data);
    return alive;
  }
  bool Alive() override { return alive; }

  std::vector<std::string> written;
  bool alive = true;
};

TEST(EventWriter, AQuietStreamWritesACommentWhenItIsDue) {
  const std::string event = FormatSSEEvent("status", {{"id", 1}});
  struct Case {
    const char* name;
    // Zero makes a comment due at once; an hour is never reached during the test.
    std::chrono::steady_clock::duration keep_alive;
    bool alive;
    std::vector<std::string> written;
    bool idle;
  };
  const Case cases[] = {
      {"not yet due", std::chrono::hours(1), true, {event}, true},
      {"due", std::chrono::seconds(0), true, {event, ": keep-alive\n\n"}, true},
      {"client gone, not yet due", std::chrono::hours(1), false, {event}, false},
      {"client gone, due", std::chrono::seconds(0), false, {event, ": keep-alive\n\n"}, false},
  };
  for (const Case& c : cases) {
    RecordingWriter writer;
    EventWriter events(writer, c.keep_alive);
    EXPECT_TRUE(events.Event("status", {{"id", 1}})) << c.name;
    // Changed only after the event, so that the event itself is written to a living client and
    // just Idle meets the lost one.
    writer.alive = c.alive;
    // Idle must report a lost client in both cases, whether or not a comment was due to be
    // written.
    EXPECT_EQ(events.Idle(), c.idle) << c.name;
    EXPECT_EQ(writer.written, c.written) << c.name;
  }
}

// Without such a header a stream answers with *, as the test of /eleven sees; an origin already
// set must not be overwritten.
TEST(SSEStream, KeepsTheOriginSetByCORS) {
  Engine engine;
  engine.Use([](Context& c) { c.SetHeader("Access-Control-Allow-Origin", "https://app.example"); });
  engine.Root().GET("/s", [](Context& c) {
    auto sse = SSE::NewSSE(c);
    sse->Close();
    sse->Stream();
  });
  engine.Publish();
  ServedEngine served(engine);
  EXPECT_EQ(served.Client().Get("/s")->get_header_value("Access-Control-Allow-Origin"), "https://app.example");
}

TEST(SSEStream, LiveEventsFlowUntilTheClientLeaves) {
  // Declared before the engine and the server, so it is destroyed after them and the handler's
  // references to it stay valid.
  Slot slot;
  Engine engine;
  engine.Root().GET("/live", [&](Context& c) {
    auto sse = SSE::NewSSE(c);
    slot.Put(sse);
    // The callback runs when the stream ends, which is how the test learns that the server noticed
    // the client leaving.
    sse->Stream([&] { slot.End(); });
  });
  engine.Publish();
  ServedEngine served(engine);

  RawClient client(served.port());
  client.Get("/live");
  auto sse = slot.Wait();
  ASSERT_NE(sse, nullptr);
  sse->Send("status", {{"libraryId", 1}});
  EXPECT_TRUE(client.ReadUntil("event:status\ndata:{\"libraryId\":1}\n\n")) << client.received();
  // Closing the socket is the only sign the server gets; the test then waits for the end before it
  // looks at IsClosed.
  client.Close();
  EXPECT_TRUE(slot.WaitEnded(1));
  EXPECT_TRUE(sse->IsClosed());
  sse->Send("status", {{"libraryId", 2}});  // nothing happens
}

TEST(SSEStream, OpenStreamsDoNotStarveOtherRequests) {
  Slot slot;
  Engine engine;
  engine.Root().GET("/stream", [&](Context& c) {
    auto sse = SSE::NewSSE(c);
    sse->SendNoDrop("hello", "open");
    sse->Stream([&] { slot.End(); });
  });
  engine.Root().GET("/ping", [](Context& c) { SuccessWithDefault(c); });
  engine.Publish();
  ServedEngine served(engine);

  std::vector<std::unique_ptr<RawClient>> streams;
  for (int i = 0; i < 20; ++i) {
    streams.push_back(std::make_unique<RawClient>(served.port()));
    streams.back()->Get("/stream");
  }
  // Each stream must have delivered its first event before the pings start, so all 20 are known to
  // be open by then.
  for (auto& s : streams) ASSERT_TRUE(s->ReadUntil("event:hello\ndata:open\n\n"));
  auto client = served.Client();
  for (int i = 0; i < 5; ++i) {
    auto res = client.Get("/ping");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
  // Destroying the clients closes their connections, and each of the 20 streams must then end.
  streams.clear();
  EXPECT_TRUE(slot.WaitEnded(20));
}

}  // namespace sse_test_cc
}  // namespace
}  // namespace http
