/*
 * Checks the HTTP server at the level of bytes and sockets: how heads and bodies are framed, what
 * an answer's head may hold, when a connection is kept, and which one gives way at a limit.
 * Engines are served in this process over loopback and driven largely by RawClient, which sends
 * exact bytes and gathers what it receives. EchoServer bundles routes that many tests share; the
 * others build an Engine, call Publish and hand it to ServedEngine. Tests often wait for a known
 * answer or first event, so that the server has reached a state before the next step relies on it.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/engine.h"
#include "http/harness.h"
#include "http/raw_client.h"
#include "http/sse.h"

namespace http {
namespace {
namespace connection_test_cc {

using testing::RawClient;
using testing::ServedEngine;

// True when every connection this process accepted on `port` sends
// without delay.
bool AcceptedSocketsHaveNoDelay(int port) {
  // Client and server share this process, so its descriptors include both ends of each connection.
  // The local port tells them apart: an accepted socket has the server's port, the client's end
  // has another.
  DIR* dir = opendir("/proc/self/fd");
  bool all = true;
  int seen = 0;
  while (dirent* entry = readdir(dir)) {
    int fd = std::atoi(entry->d_name);
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t len = sizeof(local);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.sin_family != AF_INET) continue;
    // len is both input and output, so it is set again before each call that takes it.
    len = sizeof(peer);
    // The listening socket has the same local port but no peer, so getpeername fails on it and it
    // is skipped.
    if (ntohs(local.sin_port) != port || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
    int on = 0;
    len = sizeof(on);
    getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len);
    all = all && on != 0;
    ++seen;
  }
  closedir(dir);
  // Without the count, a port with no accepted connection would pass as true.
  return all && seen > 0;
}

// An engine serving /echo (the body's size and a header) on the methods
// that may carry a body, and /stream (an event stream that stays open until
// the client leaves).
struct EchoServer {
  // The ping handler reads served when a request comes, not when the route is added. That is why
  // it may capture this before served is assigned in the last line.
  explicit EchoServer(ServerOptions options = {}) : engine(options) {
    auto echo = [](Context& c) {
      c.JSON(200, {{"body", c.Body().size()}, {"x", c.Header("X-Value")}, {"count", c.HeaderCount("X-Value")}});
    };
    engine.Root().POST("/echo", echo);
    engine.Root().PUT("/echo", echo);
    engine.Root().DELETE("/echo", echo);
    engine.Root().GET("/echo", echo);
    engine.Root().OPTIONS("/echo", echo);
    engine.Root().GET("/ping", [this](Context& c) {
      c.Data(200, "text/plain", AcceptedSocketsHaveNoDelay(served->port()) ? "nodelay" : "nagle");
    });
    engine.Root().GET("/stream", [](Context& c) {
      auto sse = SSE::NewSSE(c);
      sse->SendNoDrop("hello", "open");
      sse->Stream();
    });
    // The routes are all in place before Publish, and serving starts after it.
    engine.Publish();
    served = std::make_unique<ServedEngine>(engine);
  }
  std::string Post(const std::string& head, const std::string& body = "") { return Send("POST", head, body); }
  // Opens a new connection for each call. Each line in head must bring its own line break, since
  // only the blank line is added here. The results of both reads are dropped, as a refusal need
  // not contain a brace; the caller judges whatever arrived.
  std::string Send(const std::string& method, const std::string& head, const std::string& body) {
    RawClient client(served->port());
    client.Send(method + " /echo HTTP/1.1\r\nHost: x\r\n" + head + "\r\n" + body);
    client.ReadUntil("\r\n\r\n");
    client.ReadUntil("}", std::chrono::seconds(2));
    return client.received();
  }
  // Declared before served, so it is destroyed after it and outlives the server that uses it.
  Engine engine;
  std::unique_ptr<ServedEngine> served;
};

TEST(Connection, HeaderValuesAreTakenAsSent) {
  EchoServer server;
  // %32 is an escaped "2", so a value decoded by mistake would come out as 42.
  std::string out = server.Post("X-Value: 4%32\r\nContent-Length: 0\r\n");
  EXPECT_NE(out.find(R"("x":"4%32","count":1)"), std::string::npos) << out;
  // Of two fields with one name, Header gives the first and HeaderCount gives 2.
  out = server.Post("X-Value: a\r\nX-Value: b\r\nContent-Length: 0\r\n");
  EXPECT_NE(out.find(R"("x":"a","count":2)"), std::string::npos) << out;
}

TEST(Connection, BodyLimitWhateverTheFramingAndTheMethod) {
  ServerOptions options;
  options.max_body_bytes = 1000;
  EchoServer server(options);
  // Chunk sizes are hexadecimal: 3e8 is 1000, 1f4 is 500 and 3e9 is 1001. "chunked beyond" sends
  // 500 + 500 + 1 = 1001 bytes in chunks that are each within the limit, so the limit has to hold
  // for their sum.
  struct Case {
    const char* name;
    std::string head;
    std::string body;
    const char* status;
    int size;  // the body the handler got, when it ran
  } cases[] = {
      {"length within", "Content-Length: 1000\r\n", std::string(1000, 'x'), "HTTP/1.1 200", 1000},
      {"chunked within", "Transfer-Encoding: chunked\r\n", "3e8\r\n" + std::string(1000, 'x') + "\r\n0\r\n\r\n",
       "HTTP/1.1 200", 1000},
      {"chunked beyond", "Transfer-Encoding: chunked\r\n",
       "1f4\r\n" + std::string(500, 'x') + "\r\n1f4\r\n" + std::string(500, 'x') + "\r\n1\r\nx\r\n0\r\n\r\n",
       "HTTP/1.1 413", -1},
      {"one chunk beyond", "Transfer-Encoding: chunked\r\n", "3e9\r\n" + std::string(1001, 'x') + "\r\n0\r\n\r\n",
       "HTTP/1.1 413", -1},
      // Refused before a byte of the body arrives.
      {"announced beyond", "Content-Length: 100000000000\r\n", "", "HTTP/1.1 413", -1},
      {"announced beyond 64 bits", "Content-Length: 99999999999999999999999\r\n", "", "HTTP/1.1 413", -1},
      {"malformed length", "Content-Length: 1x\r\n", "abc", "HTTP/1.1 400", -1},
      {"empty length", "Content-Length: \r\n", "abc", "HTTP/1.1 400", -1},
      {"no length is no body", "", "", "HTTP/1.1 200", 0},
  };
  auto check = [&server](const char* method, const Case& c) {
    std::string out = server.Send(method, c.head, c.body);
    EXPECT_TRUE(out.starts_with(c.status)) << method << " " << c.name << ": " << out;
    // The rest of a refused body may still be on its way and would be read as the next request, so
    // the answer has to announce the close.
    if (out.starts_with("HTTP/1.1 413")) {
      EXPECT_NE(out.find("Connection: close"), std::string::npos) << method << " " << c.name;
    }
    // The comma after the number makes the match exact: without it, a size of 100 would also match
    // 1000.
    if (c.size >= 0) {
      EXPECT_NE(out.find(R"({"body":)" + std::to_string(c.size) + ","), std::string::npos) << method << " " << c.name;
    }
  };
  // Each framing runs with each method, because a limit kept for POST alone would leave the bodies
  // of GET or DELETE unbounded.
  for (const char* method : {"POST", "PUT", "DELETE", "GET", "OPTIONS"}) {
    for (const Case& c : cases) check(method, c);
  }
  // Where the engine reads the body itself: chunk extensions and trailer
  // fields are read past; framings that cannot be read are refused.
  const Case own[] = {
      {"extension and trailer", "Transfer-Encoding: chunked\r\n", "3;x=y\r\nabc\r\n0\r\nT: v\r\n\r\n", "HTTP/1.1 200",
       3},
      {"other coding", "Transfer-Encoding: gzip\r\n", "abc", "HTTP/1.1 501", -1},
      {"bad chunk size", "Transfer-Encoding: chunked\r\n", "zz\r\nabc\r\n0\r\n\r\n", "HTTP/1.1 400", -1},
      {"chunk longer than said", "Transfer-Encoding: chunked\r\n", "3\r\nabcdef\r\n0\r\n\r\n", "HTTP/1.1 400", -1},
  };
  for (const char* method : {"GET", "DELETE"}) {
    for (const Case& c : own) check(method, c);
  }
}

// What the parser would read past or frame one way where a gateway frames
// another: each refused, and the handler never runs.
TEST(Connection, HostileFramingIsRefused) {
  EchoServer server;
  const std::string chunked = "Transfer-Encoding: chunked\r\n";
  // Each field is 5 bytes, so 1 << 18 of them make a trailer of 1,310,720 bytes. With Host and
  // Content-Length, the two cases on the number of fields send 302 and 252.
  auto fields = [](int n) {
    std::string head;
    for (int i = 0; i < n; ++i) head += "a:b\r\n";
    return head;
  };
  struct Case {
    const char* name;
    std::string head;
    std::string body;
    const char* status;
  } cases[] = {
      {"folded coding", "Transfer-Encoding:\r\n chunked\r\n", "3\r\nabc\r\n0\r\n\r\n", "HTTP/1.1 400"},
      {"coding folded on", "Transfer-Encoding: chunked\r\n\t,chunked\r\n", "3\r\nabc\r\n0\r\n\r\n", "HTTP/1.1 400"},
      {"folded length", "Content-Length:\r\n 3\r\n", "abc", "HTTP/1.1 400"},
      {"chunk line without end", chunked, "3;a=" + std::string(1 << 20, 'x'), "HTTP/1.1 400"},
      {"long chunk extensions", chunked, "3;a=" + std::string(20 << 10, 'x') + "\r\nabc\r\n0\r\n\r\n", "HTTP/1.1 400"},
      {"trailer without end", chunked, "3\r\nabc\r\n0\r\n" + fields(1 << 18), "HTTP/1.1 400"},
      {"too many fields", fields(300) + "Content-Length: 3\r\n", "abc", "HTTP/1.1 431"},
      {"many fields within", fields(250) + "Content-Length: 3\r\n", "abc", "HTTP/1.1 200"},
  };
  for (const Case& c : cases) {
    std::string out = server.Post(c.head, c.body);
    EXPECT_TRUE(out.starts_with(c.status)) << c.name << ": " << out.substr(0, 200);
    // The echo handler's answer starts with this text, so its absence shows that the handler did
    // not run for a refused request.
    if (!std::string_view(c.status).ends_with("200")) {
      EXPECT_EQ(out.find(R"({"body":)"), std::string::npos) << c.name;
    }
  }
}

// A head is read as a whole however the client cuts it: each piece is
// sent on its own after the server has read the one before, and the
// answer is that of the whole head.
TEST(Connection, HeadsWrittenInPiecesAreReadWhole) {
  EchoServer server;
  // Makes the head longer than the cut at 1,448 bytes. The start line, Host, X-Value and the name
  // X-Pad take 20 + 9 + 12 + 7 = 48 bytes, so the cut falls after 1,400 bytes of padding.
  const std::string big_field = "X-Pad: " + std::string(3000, 'p') + "\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    // What the answers hold, in order.
    std::vector<std::string> answers;
  } cases[] = {
      {"cut in the start line", {"GET /ec", "ho HTTP/1.1\r\nHost: x\r\nX-Value: a\r\n\r\n"}, {R"("x":"a")"}},
      {"cut after the start line", {"GET /echo HTTP/1.1\r\n", "Host: x\r\nX-Value: a\r\n\r\n"}, {R"("x":"a")"}},
      {"cut in a field", {"GET /echo HTTP/1.1\r\nHost: x\r\nX-Val", "ue: ab", "c\r\n\r\n"}, {R"("x":"abc")"}},
      {"cut in the blank line", {"GET /echo HTTP/1.1\r\nHost: x\r\nX-Value: a\r\n\r", "\n"}, {R"("x":"a")"}},
      {"cut before the blank line", {"GET /echo HTTP/1.1\r\nHost: x\r\nX-Value: a\r\n", "\r\n"}, {R"("x":"a")"}},
      {"cut at a segment's size",
       {("GET /echo HTTP/1.1\r\nHost: x\r\nX-Value: a\r\n" + big_field).substr(0, 1448),
        ("GET /echo HTTP/1.1\r\nHost: x\r\nX-Value: a\r\n" + big_field).substr(1448) + "\r\n"},
       {R"("x":"a")"}},
      {"a body after a cut head",
       {"PUT /echo HTTP/1.1\r\n", "Host: x\r\nContent-Length: 3\r\nX-Value: b\r\n", "\r\nab", "c"},
       {R"("body":3)", R"("x":"b")"}},
      {"the second of two pipelined heads cut",
       {"GET /echo HTTP/1.1\r\nHost: x\r\nX-Value: one\r\n\r\nGET /echo HTTP/1.1\r\nHost: x\r\n",
        "X-Value: two\r\n\r\n"},
       {R"("x":"one")", R"("x":"two")"}},
  };
  for (const Case& c : cases) {
    RawClient client(server.served->port());
    for (const std::string& piece : c.pieces) {
      client.Send(piece);
      // Without the pause several pieces could reach the server in one read, and the cut would not
      // be tested.
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    for (const std::string& answer : c.answers) {
      EXPECT_TRUE(client.ReadUntil(answer, std::chrono::seconds(3))) << c.name << ": " << client.received();
    }
    // Catches a status in the 400s anywhere in the stream, such as one for leftover bytes taken as
    // a further request.
    EXPECT_EQ(client.received().find("HTTP/1.1 4"), std::string::npos) << c.name << ": " << client.received();
  }
}

// The path is split at its literal slashes before the segments are decoded. "/medialib%2F1" is
// therefore one segment that matches neither route, "a%2Fb" is one parameter with a slash in it,
// and "%6C" still matches the letter l.
TEST(Connection, AnEncodedSlashSeparatesNoSegments) {
  Engine engine;
  engine.Root().GET("/medialib/:id", [](Context& c) { c.Data(200, "text/plain", "item " + c.Param("id")); });
  engine.Root().GET("/medialib", [](Context& c) { c.Data(200, "text/plain", "list"); });
  engine.Publish();
  ServedEngine served(engine);
  auto client = served.Client();
  EXPECT_EQ(client.Get("/medialib/1")->body, "item 1");
  EXPECT_EQ(client.Get("/medialib%2F1")->status, 404);
  EXPECT_EQ(client.Get("/medialib/a%2Fb")->body, "item a/b");
  EXPECT_EQ(client.Get("/media%6Cib")->body, "list");
}

TEST(Connection, HeadHasATotalDeadline) {
  ServerOptions options;
  options.head_timeout = std::chrono::seconds(1);
  EchoServer server(options);
  RawClient slow(server.served->port());
  // One byte every 100 ms: each read is quick, the head as a whole is not.
  const std::string head = "GET /ping HTTP/1.1\r\nHost: x\r\n";
  // Twenty bytes at 100 ms each take 2 seconds, twice the limit for the head. They are just the
  // start line, so the head is never complete.
  for (char byte : head.substr(0, 20)) {
    slow.Send(std::string(1, byte));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The slow client must not hold up others in the meantime.
  auto other = server.served->Client().Get("/ping");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  auto before = std::chrono::steady_clock::now();
  // ReadUntil is also false when its time runs out, so the elapsed time tells a close by the
  // server from the full wait of 20 seconds.
  EXPECT_FALSE(slow.ReadUntil("nodelay", std::chrono::seconds(20)));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10)) << "the server never cut it off";
}

TEST(Connection, AcceptedSocketsSendWithoutDelay) {
  EchoServer server;
  // The handler itself inspects the server's end of this connection while the request is being
  // served.
  auto res = server.served->Client().Get("/ping");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "nodelay");
}

TEST(Connection, AClientKeepsItsConnectionAcrossManyRequests) {
  ServerOptions options;
  options.keep_alive_timeout = std::chrono::seconds(7);
  // Above the 50 requests sent below, so the server has no reason to close before the loop ends.
  options.keep_alive_max_requests = 60;
  EchoServer server(options);
  RawClient client(server.served->port());
  ASSERT_TRUE(client.connected());
  // Each answer in turn on the one socket, none announces a close, and each
  // announces the limits the server keeps.
  for (int i = 1; i <= 50; ++i) {
    // The received text keeps growing, so each request needs a mark of its own. The closing quote
    // in the search keeps req-1 from matching req-10.
    const std::string mark = "req-" + std::to_string(i);
    client.Send("GET /echo HTTP/1.1\r\nHost: x\r\nX-Value: " + mark + "\r\n\r\n");
    ASSERT_TRUE(client.ReadUntil("\"x\":\"" + mark + "\"", std::chrono::seconds(5))) << "request " << i;
  }
  EXPECT_EQ(client.received().find("Connection: close"), std::string::npos);
  const std::string& got = client.received();
  const std::string limits = "Keep-Alive: timeout=7, max=60\r\n";
  size_t announced = 0;
  // One announcement for each answer, and max stays at 60 instead of counting down with the
  // requests.
  for (size_t at = got.find(limits); at != std::string::npos; at = got.find(limits, at + 1)) ++announced;
  EXPECT_EQ(announced, 50u);
}

// An HTTP/1.0 client keeps its connection only when it asks, and is told
// so; its event stream is delimited by the close, since it reads no chunks.
TEST(Connection, HTTP10ClientsGetTheirOwnFraming) {
  EchoServer server;
  RawClient kept(server.served->port());
  kept.Send("GET /echo HTTP/1.0\r\nConnection: keep-alive\r\nX-Value: one\r\n\r\n");
  ASSERT_TRUE(kept.ReadUntil(R"("x":"one")")) << kept.received();
  EXPECT_NE(kept.received().find("\r\nConnection: keep-alive\r\n"), std::string::npos) << kept.received();
  // This request does not ask to keep the connection, so its answer has to say close although the
  // one before it was kept.
  kept.Send("GET /echo HTTP/1.0\r\nX-Value: two\r\n\r\n");
  ASSERT_TRUE(kept.ReadUntil(R"("x":"two")")) << kept.received();
  EXPECT_NE(kept.received().find("\r\nConnection: close\r\n"), std::string::npos) << kept.received();

  // The expected text includes what surrounds the event. In HTTP/1.1 the chunk's own line break
  // follows it; in HTTP/1.0 it comes straight after the head's blank line, with no chunk size
  // between them.
  struct Case {
    const char* version;
    const char* framing;  // a head field the answer has
    const char* first_event;
  } cases[] = {
      {"HTTP/1.1", "Transfer-Encoding: chunked", "event:hello\ndata:open\n\n\r\n"},
      {"HTTP/1.0", "Connection: close", "\r\n\r\nevent:hello\ndata:open\n\n"},
  };
  for (const Case& c : cases) {
    RawClient stream(server.served->port());
    stream.Send(std::string("GET /stream ") + c.version + "\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(stream.ReadUntil(c.first_event)) << c.version << ": " << stream.received();
    // The extra 2 keeps the line break of the last field, so that field too can be matched between
    // two line breaks.
    const std::string head = stream.received().substr(0, stream.received().find("\r\n\r\n") + 2);
    EXPECT_NE(head.find(std::string("\r\n") + c.framing + "\r\n"), std::string::npos) << c.version << ": " << head;
    // This field tells an nginx proxy not to buffer the answer, which would hold events back.
    EXPECT_NE(head.find("\r\nX-Accel-Buffering: no\r\n"), std::string::npos) << c.version << ": " << head;
    if (std::string_view(c.version) == "HTTP/1.0") {
      EXPECT_EQ(head.find("Transfer-Encoding"), std::string::npos) << head;
      // An open stream has no known length, so a length here would make the client stop at a wrong
      // place.
      EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
    }
  }
}

// An answer carries the fields its handler set, but none broken by a line
// break and none that frames the body or speaks of the connection: the
// server writes those, once each, from what it sends.
TEST(Connection, AnAnswerCarriesItsOwnFieldsButNotTheServers) {
  struct Case {
    const char* name;
    const char* method;
    std::function<void(Context&)> answer;
    // Matched as plain text in the head and allowed once, so a field written by both the handler
    // and the server fails.
    std::vector<std::string> once_in_head;
    // May be part of a name or a value; finding it anywhere in the head, the status line included,
    // fails the case.
    std::vector<std::string> not_in_head;
    std::string body;
  };
  // The later cases follow from what may have a body. A 204 has none, so it carries neither length
  // nor type. HEAD announces the 6 bytes that GET would send and then sends none. A status of 1000
  // does not fit the status line and goes out as 500, with its body kept.
  const std::vector<Case> cases = {
      {"its own fields",
       "GET",
       [](Context& c) {
         c.SetHeader("X-Kept", "kept");
         c.Data(201, "text/html", "abc");
       },
       {"HTTP/1.1 201 Created\r\n", "\r\nX-Kept: kept\r\n", "\r\nContent-Type: text/html\r\n",
        "\r\nContent-Length: 3\r\n", "\r\nConnection: close\r\n"},
       {},
       "abc"},
      {"a field with a line break",
       "GET",
       [](Context& c) {
         // A break in the value or in the name drops the whole field. Cutting it at the break
         // would leave X-Split in the head, which the case forbids.
         c.SetHeader("X-Split", "a\r\nX-Injected: 1");
         c.SetHeader("X-Split\r\nX-Named", "b");
         c.Data(200, "text/plain", "abc");
       },
       {"\r\nContent-Length: 3\r\n"},
       {"X-Split", "X-Injected", "X-Named"},
       "abc"},
      {"the server's own fields",
       "GET",
       [](Context& c) {
         c.SetHeader("Content-Length", "99");
         // Lower case on purpose: the server has to recognise its own fields whatever their case.
         c.SetHeader("transfer-encoding", "chunked");
         c.SetHeader("Connection", "keep-alive");
         c.SetHeader("Keep-Alive", "timeout=1");
         c.Data(200, "text/plain", "abc");
       },
       {"\r\nContent-Length: 3\r\n", "\r\nConnection: close\r\n"},
       {"99", "chunked", "keep-alive", "timeout=1"},
       "abc"},
      {"a body without a type",
       "GET",
       [](Context& c) { c.Data(200, "", "abc"); },
       {"\r\nContent-Type: text/plain\r\n", "\r\nContent-Length: 3\r\n"},
       {},
       "abc"},
      {"a type set as a field",
       "GET",
       [](Context& c) {
         // The type set as a field wins over the one passed to Data, and its name goes out in the
         // case the handler used.
         c.SetHeader("content-type", "image/png");
         c.Data(200, "text/plain", "abc");
       },
       {"\r\ncontent-type: image/png\r\n"},
       {"text/plain"},
       "abc"},
      {"no content",
       "GET",
       [](Context& c) { c.Data(204, "", ""); },
       {"HTTP/1.1 204 No Content\r\n"},
       {"Content-Length", "Content-Type"},
       ""},
      {"a status of four digits",
       "GET",
       [](Context& c) { c.Data(1000, "text/plain", "x"); },
       {"HTTP/1.1 500 Internal Server Error\r\n", "\r\nContent-Length: 1\r\n"},
       {"1000"},
       "x"},
      {"a HEAD request",
       "HEAD",
       [](Context& c) { c.Data(200, "text/plain", "abcdef"); },
       {"\r\nContent-Length: 6\r\n"},
       {},
       ""},
  };
  Engine engine;
  // Only GET is registered, so the HEAD case has to be answered through the GET route.
  for (size_t i = 0; i < cases.size(); ++i) engine.Root().GET("/case/" + std::to_string(i), cases[i].answer);
  engine.Publish();
  ServedEngine served(engine);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    RawClient client(served.port());
    client.Send(std::string(c.method) + " /case/" + std::to_string(i) +
                " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // The request asks for a close, so once the connection has ended the answer is complete and
    // the body can be compared exactly.
    ASSERT_TRUE(client.ClosedWithin(std::chrono::seconds(5))) << c.name << ": " << client.received();
    const std::string& out = client.received();
    const size_t end = out.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << c.name << ": " << out;
    // The head is cut before its blank line but keeps the last field's line break, as the expected
    // fields include theirs.
    const std::string head = out.substr(0, end + 2);
    for (const std::string& field : c.once_in_head) {
      const size_t at = head.find(field);
      EXPECT_NE(at, std::string::npos) << c.name << ": " << field << " in " << head;
      EXPECT_EQ(head.find(field, at + 1), std::string::npos) << c.name << ": " << field << " twice in " << head;
    }
    for (const std::string& text : c.not_in_head) {
      EXPECT_EQ(head.find(text), std::string::npos) << c.name << ": " << text << " in " << head;
    }
    EXPECT_EQ(out.substr(end + 4), c.body) << c.name;
  }
}

TEST(Connection, ARequestRefusedOnItsHeadAloneKeepsItsConnection) {
  Engine engine;
  // Runs ahead of the route's handler and ends the request on its head, unless X-Pass is there.
  engine.Use([](Context& c) {
    if (c.Header("X-Pass").empty()) c.AbortWithStatus(401);
  });
  engine.Root().GET("/echo", [](Context& c) { c.Data(200, "text/plain", "passed"); });
  engine.Publish();
  ServedEngine served(engine);
  RawClient client(served.port());
  client.Send("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(client.ReadUntil("HTTP/1.1 401")) << client.received();
  // Sent on the same socket: had the 401 closed the connection, or left bytes of the first request
  // unread, this one would not be answered.
  client.Send("GET /echo HTTP/1.1\r\nHost: x\r\nX-Pass: 1\r\n\r\n");
  EXPECT_TRUE(client.ReadUntil("passed", std::chrono::seconds(2))) << client.received();
  EXPECT_EQ(client.received().find("Connection: close"), std::string::npos) << client.received();
}

TEST(Connection, OpenStreamsAreCappedAndRequestsStillServed) {
  ServerOptions options;
  // Well above the connections opened here, so the fourth stream is refused by the cap on streams
  // and not by the one on connections.
  options.max_connections = 8;
  options.max_streams = 3;
  EchoServer server(options);
  std::vector<std::unique_ptr<RawClient>> streams;
  for (int i = 0; i < 3; ++i) {
    streams.push_back(std::make_unique<RawClient>(server.served->port()));
    streams.back()->Get("/stream");
    // The first event shows that the stream holds its slot before the next one is opened.
    ASSERT_TRUE(streams.back()->ReadUntil("data:open\n\n"));
  }
  RawClient refused(server.served->port());
  refused.Get("/stream");
  EXPECT_TRUE(refused.ReadUntil("\r\n\r\n"));
  EXPECT_TRUE(refused.received().starts_with("HTTP/1.1 503")) << refused.received();
  // A full set of streams must leave ordinary requests unaffected.
  auto ping = server.served->Client().Get("/ping");
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, 200);
  // A freed slot can be taken again.
  streams.pop_back();
  // The server notices a departed client only after a while, so a new stream is tried repeatedly,
  // each time on a new connection. The first that opens ends the test as passed.
  for (int i = 0; i < 50; ++i) {
    RawClient again(server.served->port());
    again.Get("/stream");
    if (again.ReadUntil("data:open\n\n", std::chrono::milliseconds(500))) return;
  }
  ADD_FAILURE() << "the slot of a closed stream was never freed";
}

TEST(Connection, ConnectionsBeyondTheCapAreRefused) {
  ServerOptions options;
  // Both places are taken by streams, which are at work and so cannot be closed to make room. That
  // leaves refusal as the only outcome for a third connection.
  options.max_connections = 2;
  options.max_streams = 2;
  EchoServer server(options);
  std::vector<std::unique_ptr<RawClient>> streams;
  for (int i = 0; i < 2; ++i) {
    streams.push_back(std::make_unique<RawClient>(server.served->port()));
    streams.back()->Get("/stream");
    ASSERT_TRUE(streams.back()->ReadUntil("data:open\n\n"));
  }
  RawClient refused(server.served->port());
  refused.Get("/ping");
  EXPECT_TRUE(refused.ReadUntil("server busy"));
  EXPECT_TRUE(refused.received().starts_with("HTTP/1.1 503")) << refused.received();
  // Destroying the clients closes their connections, and the loop below allows the server time to
  // notice.
  streams.clear();
  for (int i = 0; i < 50; ++i) {
    RawClient again(server.served->port());
    again.Get("/ping");
    if (again.ReadUntil("nodelay", std::chrono::milliseconds(200))) return;
  }
  ADD_FAILURE() << "the connections of closed streams were never freed";
}

// With the table full, a new connection takes the place of the one that
// has waited longest, idle or in the middle of its head; connections at
// work are kept.
TEST(Connection, AFullTableClosesTheConnectionThatWaitedLongest) {
  struct Case {
    const char* name;
    // What the first connection, the longest waiting, has sent.
    std::string first;
  } cases[] = {
      {"idle", ""},
      {"in its head", "GET /ping HTTP/1.1\r\nHost: x\r\nX-Pad: 1"},
      {"idle after a request", "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n"},
  };
  for (const Case& c : cases) {
    ServerOptions options;
    // The first connection, the stream and the idle one fill the table, so the newcomer is the
    // fourth.
    options.max_connections = 3;
    EchoServer server(options);
    RawClient first(server.served->port());
    first.Send(c.first);
    // Only the last case sends a whole head. Its answer is awaited so that the connection is back
    // to waiting before the others arrive.
    if (c.first.ends_with("\r\n\r\n")) {
      ASSERT_TRUE(first.ReadUntil("nodelay")) << c.name;
    }
    // Sets the ages apart, so that the first connection has clearly waited longer than the idle
    // one opened below.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    RawClient stream(server.served->port());
    stream.Get("/stream");
    ASSERT_TRUE(stream.ReadUntil("data:open\n\n")) << c.name;
    RawClient idle(server.served->port());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    RawClient newcomer(server.served->port());
    newcomer.Get("/ping");
    EXPECT_TRUE(newcomer.ReadUntil("nodelay")) << c.name << ": " << newcomer.received();
    // The first is closed because it waited longest. The idle one is younger and stays, and the
    // stream stays although it is older than the idle one, because it is at work.
    EXPECT_TRUE(first.ClosedWithin(std::chrono::seconds(2))) << c.name;
    EXPECT_FALSE(idle.ClosedWithin(std::chrono::milliseconds(100))) << c.name;
    EXPECT_FALSE(stream.ClosedWithin(std::chrono::milliseconds(100))) << c.name;
  }
}

// Heads that do not come whole hold their bytes in the budget the bodies
// share: once their share is full, the heads held longest are closed for
// the newer ones, and another client's request is served.
TEST(Connection, PartialHeadsHeldLongestAreShedFirst) {
  ServerOptions options;
  options.max_held_body_bytes = 64000;
  options.max_held_body_bytes_per_user = 16000;
  EchoServer server(options);
  // 3,000 bytes each: five fit in the share of heads.
  std::vector<std::unique_ptr<RawClient>> heads;
  for (int i = 0; i < 10; ++i) {
    heads.push_back(std::make_unique<RawClient>(server.served->port()));
    // Each head is 20 + 9 + 7 + 3,000 = 3,036 bytes and lacks its end. Ten of them come to 30,360
    // bytes, about twice what five take.
    heads.back()->Send("GET /ping HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(3000, 'p'));
    // Fixes the order in which the heads arrive, and with it which of them count as held longest.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Only the two oldest and the two newest are checked, which leaves open exactly how many of
  // those between are closed.
  EXPECT_TRUE(heads[0]->ClosedWithin(std::chrono::seconds(2)));
  EXPECT_TRUE(heads[1]->ClosedWithin(std::chrono::seconds(2)));
  EXPECT_FALSE(heads[8]->ClosedWithin(std::chrono::milliseconds(100)));
  EXPECT_FALSE(heads[9]->ClosedWithin(std::chrono::milliseconds(100)));
  // A body draws on the same budget, so this also shows that the heads still held leave room for
  // it.
  EXPECT_NE(server.Post("Content-Length: 3\r\n", "abc").find(R"("body":3)"), std::string::npos);
  // The newest head, once whole, is answered.
  heads[9]->Send("\r\n\r\n");
  EXPECT_TRUE(heads[9]->ReadUntil("nodelay"));
}

// A peer holds its share of the connections; trusted proxies, which carry
// many clients, are not bound by it.
TEST(Connection, APeerHoldsItsShareOfTheConnections) {
  struct Case {
    const char* name;
    std::vector<std::string> trusted;
    bool fifth_served;
  } cases[] = {
      {"untrusted peer", {}, false},
      {"trusted proxy", {"127.0.0.1"}, true},
  };
  for (const Case& c : cases) {
    ServerOptions options;
    options.max_connections_per_peer = 4;
    options.trusted_proxies = c.trusted;
    EchoServer server(options);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 4; ++i) {
      held.push_back(std::make_unique<RawClient>(server.served->port()));
      held.back()->Get("/ping");
      // Awaiting the answer makes sure the server has accepted and counted this connection before
      // the next one is opened.
      ASSERT_TRUE(held.back()->ReadUntil("nodelay")) << c.name;
    }
    RawClient fifth(server.served->port());
    fifth.Get("/ping");
    // Each text waited for comes at the end of its answer, so the checks below see the whole of
    // it.
    fifth.ReadUntil(c.fifth_served ? "nodelay" : "address\n");
    EXPECT_EQ(fifth.received().starts_with("HTTP/1.1 200"), c.fifth_served) << c.name << ": " << fifth.received();
    if (!c.fifth_served) {
      EXPECT_NE(fifth.received().find("too many connections from this address"), std::string::npos) << c.name;
    }
    // A connection given up is a place for the next.
    held.pop_back();
    bool served = false;
    // The server may notice the closed connection late, so new ones are tried until one is served
    // or 50 have failed.
    for (int i = 0; i < 50 && !served; ++i) {
      RawClient again(server.served->port());
      again.Get("/ping");
      served = again.ReadUntil("nodelay", std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(served) << c.name;
  }
}

// Requests waiting for a handler thread: those of one user beyond the
// bound are refused at once, and those whose clients leave are not run.
TEST(Connection, WaitingRequestsAreBoundedAndDroppedWhenTheirClientsLeave) {
  ServerOptions options;
  // With a single handler thread, one blocked request is enough to make the later ones wait.
  options.handler_threads = 1;
  options.max_waiting_per_user = 3;
  Engine engine(options);
  std::atomic<int> runs = 0;
  std::latch release(1);
  engine.Root().GET("/block", [&](Context& c) {
    ++runs;
    release.wait();
    c.Data(200, "text/plain", "released");
  });
  engine.Root().GET("/runs", [&](Context& c) { c.Data(200, "text/plain", "runs " + std::to_string(++runs)); });
  engine.Publish();
  // Declared after the engine, the counter and the latch that its handlers use, so it is destroyed
  // before them.
  ServedEngine served(engine);
  RawClient blocking(served.port());
  blocking.Get("/block");
  // Waits up to 2 seconds (100 times 20 ms) until the block handler holds the only thread. Sent
  // earlier, the requests below might run at once instead of queueing.
  for (int i = 0; i < 100 && runs.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(runs.load(), 1);
  // Three clients queue and leave; their places are free again.
  for (int i = 0; i < 3; ++i) {
    RawClient leaving(served.port());
    leaving.Get("/runs");
    // Gives the request time to be queued before the client goes out of scope and leaves.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Lets the server notice that the three have left. If they still counted, they would fill the
  // bound of 3 and the next clients would be refused.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<std::unique_ptr<RawClient>> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(std::make_unique<RawClient>(served.port()));
    waiting.back()->Get("/runs");
    // Keeps the order of arrival fixed, which the numbers expected at the end rely on.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Three requests already wait, so this fourth one is over the bound. It is refused while the
  // thread is still blocked, without waiting its turn.
  RawClient beyond(served.port());
  beyond.Get("/runs");
  EXPECT_TRUE(beyond.ReadUntil("waiting", std::chrono::seconds(5))) << beyond.received();
  EXPECT_TRUE(beyond.received().starts_with("HTTP/1.1 503")) << beyond.received();
  // Frees the handler thread, and only then can the queued requests run.
  release.count_down();
  EXPECT_TRUE(blocking.ReadUntil("released"));
  // The three that stayed run after the blocking one, and none of those
  // that left.
  for (int i = 0; i < 3; ++i) {
    // The blocking request made runs 1, so the three that waited get 2, 3 and 4 in order. Had the
    // requests of departed clients run first, the numbers would start at 5.
    EXPECT_TRUE(waiting[i]->ReadUntil("runs " + std::to_string(i + 2))) << i << ": " << waiting[i]->received();
  }
}

}  // namespace connection_test_cc
}  // namespace
}  // namespace http
