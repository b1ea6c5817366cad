/*
 * Drives Client against an httplib server on loopback and checks answers, error identities, the
 * body cap and the send hook, then tests the URL and status helpers on their own. TestServer
 * listens on its own thread. Its hold route and WaitHeld form a handshake: a test learns that its
 * request has reached the server, acts while it is unanswered, and lets it go through Release or
 * the destructor.
 */
#include "http/client/client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "http/client/status_text.h"
#include "http/client/url.h"

namespace http::client {
namespace {
namespace client_test_cc {

using namespace std::chrono_literals;

// A loopback server whose "/hold" route answers only once Release() is called.
class TestServer {
 public:
  // Registers the routes before the listener thread starts and returns only once the server runs,
  // so a test may connect at once.
  TestServer() {
    server_.Get("/ok", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Echo", req.get_header_value("X-Probe"));
      res.set_content("hello " + req.get_param_value("q"), "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("gone", "text/plain");
    });
    // held_ goes up under mu_ before the wait, and the wait gives mu_ up so that WaitHeld and
    // Release can take it. released_ is not reset, so requests after Release() are answered
    // without blocking.
    server_.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mu_);
      ++held_;
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_; });
      res.set_content("late", "text/plain");
    });
    // Announces 100 bytes, sends 9 and then fails the provider, so the body ends 91 bytes short of
    // its length.
    server_.Get("/short", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;
        sink.write("only part", 9);
        return true;
      });
    });
    // /size/<n>: n bytes, chunked, so that no length warns the client.
    server_.Get(R"(/size/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      size_t size = std::stoull(req.matches[1]);
      // The provider is called again until done(), and sent lives in the mutable lambda between
      // calls. A size of 600,000 goes out as 262,144, 262,144 and 75,712 bytes.
      res.set_chunked_content_provider("application/json",
                                       [size, sent = size_t{0}](size_t, httplib::DataSink& sink) mutable {
                                         if (sent == size) {
                                           sink.done();
                                           return true;
                                         }
                                         std::string chunk(std::min<size_t>(256 * 1024, size - sent), ' ');
                                         sent += chunk.size();
                                         return sink.write(chunk.data(), chunk.size());
                                       });
    });
    // The system picks the port here, before the thread starts, so port_ is set by the time URL()
    // is used.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only ends a server that is running already.
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  // Release comes first because a handler still blocked in the hold route would keep the listener
  // thread from ending, and join() would hang.
  ~TestServer() {
    Release();
    server_.stop();
    thread_.join();
  }
  std::string URL(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  // The predicate looks at the count, so a request that arrived before this call is not missed.
  void WaitHeld() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return held_ > 0; });
  }
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  int held_ = 0;
  bool released_ = false;
};

// A loopback port that nothing listens on.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  // The zeroed port asks the kernel for a free one, which getsockname then reads back into addr.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

TEST(HttpClientTest, AnswersStatusBodyAndHeaders) {
  TestServer server;
  Client client(5s);
  // The server decodes %20 to a space, and the answer's fields are found whatever their case:
  // X-Echo is read as x-echo.
  auto ok = client.Get(util::Context::Background(), {server.URL("/ok?q=a%20b"), {{"X-Probe", "p1"}}});
  ASSERT_TRUE(ok.has_value()) << ok.error().message();
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "hello a b");
  EXPECT_EQ(ok->HeaderValue("x-echo"), "p1");
  EXPECT_EQ(ok->HeaderValue("content-type"), "text/plain");
  EXPECT_EQ(ok->HeaderValue("x-absent"), "");

  // A 404 is an answer like others, not an error of the client.
  auto missing = client.Get(util::Context::Background(), {server.URL("/missing"), {}});
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, "gone");
}

TEST(HttpClientTest, TimeoutIsTheDeadlineAndHidesTheQuery) {
  TestServer server;
  // The hold route is not released before the server's destructor, so the 200 ms limit is what
  // ends this call.
  Client client(200ms);
  auto result = client.Get(util::Context::Background(), {server.URL("/hold?api_key=secret"), {}});
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().Is(util::kErrDeadlineExceeded));
  EXPECT_EQ(result.error().message(), "GET " + server.URL("/hold") + ": context deadline exceeded");
}

TEST(HttpClientTest, EndedContextAbortsTheTransfer) {
  TestServer server;
  // The timeout of 0 must not act as a deadline, since the error has to be kErrCanceled and come
  // from the context.
  Client client(0ms);
  auto [ctx, cancel] = util::WithCancel(util::Context::Background());
  // Cancelling only after WaitHeld makes sure the transfer is under way. The init-capture gives
  // the thread its own copy of cancel.
  std::thread canceller([&, cancel = cancel] {
    server.WaitHeld();
    cancel();
  });
  auto result = client.Get(ctx, {server.URL("/hold"), {}});
  canceller.join();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().Is(util::kErrCanceled));

  // A context that has already ended fails a new call too, even on a route that would answer at
  // once.
  auto again = client.Get(ctx, {server.URL("/ok"), {}});
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(again.error().Is(util::kErrCanceled));
}

TEST(HttpClientTest, BodyCutShortHasItsOwnIdentity) {
  TestServer server;
  Client client(5s);
  auto result = client.Get(util::Context::Background(), {server.URL("/short"), {}});
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().Is(kErrUnexpectedEOF));
  EXPECT_FALSE(result.error().Is(util::kErrDeadlineExceeded));
}

TEST(HttpClientTest, KeptBodyIsCappedWhileAStreamedOneIsNot) {
  TestServer server;
  Client client(30s);
  // The cap is inclusive: exactly kMaxBodyBytes is kept and one byte more fails. No length is
  // announced on this route, so the client has to count what arrives.
  struct Case {
    size_t size;
    bool kept;
  } cases[] = {{kMaxBodyBytes, true}, {kMaxBodyBytes + 1, false}, {kMaxBodyBytes * 4, false}};
  for (const Case& c : cases) {
    std::string url = server.URL("/size/" + std::to_string(c.size));
    auto result = client.Get(util::Context::Background(), {url, {}});
    ASSERT_EQ(result.has_value(), c.kept) << c.size;
    if (c.kept) {
      EXPECT_EQ(result->body.size(), c.size);
      continue;
    }
    EXPECT_TRUE(result.error().Is(kErrBodyTooLarge)) << result.error().message();
    EXPECT_EQ(result.error().message(),
              "GET " + url + ": answer body too large: more than " + std::to_string(kMaxBodyBytes) + " bytes");
  }
  size_t streamed = 0;
  // With a sink the pieces are handed over instead of kept, so twice the cap passes through;
  // returning true asks for more.
  auto sunk = client.Get(util::Context::Background(), {server.URL("/size/" + std::to_string(kMaxBodyBytes * 2)), {}},
                         [&](const Response&, std::string_view piece) {
                           streamed += piece.size();
                           return true;
                         });
  ASSERT_TRUE(sunk.has_value()) << sunk.error().message();
  EXPECT_EQ(streamed, kMaxBodyBytes * 2);
}

// The send hook runs once per request, before the server sees it, and not
// at all when no connection comes up.
TEST(HttpClientTest, SendHookRunsOnceBeforeTheServerSeesTheRequest) {
  TestServer server;
  Client client(5s);
  std::atomic<int> sends = 0;
  Request request{server.URL("/hold"), {}, [&] { ++sends; }};
  int sends_when_held = -1;
  std::thread caller([&] {
    auto result = client.Get(util::Context::Background(), request);
    EXPECT_TRUE(result.has_value());
  });
  // The request is now at the server but unanswered, so a count of 1 read here shows that the hook
  // ran before the answer.
  server.WaitHeld();
  sends_when_held = sends;
  server.Release();
  caller.join();
  EXPECT_EQ(sends_when_held, 1);
  EXPECT_EQ(sends, 1);

  // The same request and hook go to a port that refuses, so the count has to stay at 1.
  request.url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/ok";
  EXPECT_FALSE(client.Get(util::Context::Background(), request).has_value());
  EXPECT_EQ(sends, 1);
}

TEST(HttpClientTest, RefusedConnectionNamesOnlyTheAddress) {
  int port = ClosedPort();
  Client client(5s);
  std::string base = "http://127.0.0.1:" + std::to_string(port) + "/3/movie/1";
  auto result = client.Get(util::Context::Background(), {base + "?api_key=secret&language=zh", {}});
  ASSERT_FALSE(result.has_value());
  // The path stays in the message for diagnosis, while the query, which may carry a key, is left
  // out.
  EXPECT_EQ(result.error().message().rfind("GET " + base + ": ", 0), 0u) << result.error().message();
  EXPECT_EQ(result.error().message().find("secret"), std::string::npos);
  EXPECT_FALSE(result.error().Is(util::kErrDeadlineExceeded));
}

TEST(HttpClientUrlTest, QueryEscapeKeepsOnlyUnreservedBytes) {
  // Escaping works on UTF-8 bytes: each of the two Chinese characters takes three bytes and so
  // becomes three escapes in upper-case hex.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"zh-CN", "zh-CN"},
      {"a b", "a%20b"},
      {"en&api_key=x#frag", "en%26api_key%3Dx%23frag"},
      {"1+1/2?", "1%2B1%2F2%3F"},
      {"权力", "%E6%9D%83%E5%8A%9B"},
      {"~._-", "~._-"},
  };
  for (const Case& c : cases) EXPECT_EQ(QueryEscape(c.in), c.out) << c.in;
}

// The port and the escapes in the path stay as written. Text that is no URL is replaced as a whole
// instead of being echoed.
TEST(HttpClientUrlTest, RedactURLDropsUserInfoQueryAndFragment) {
  EXPECT_EQ(RedactURL("https://user:pw@api.example.org/3/movie/1?api_key=k#x"), "https://api.example.org/3/movie/1");
  EXPECT_EQ(RedactURL("http://127.0.0.1:8080/a%20b?q=1"), "http://127.0.0.1:8080/a%20b");
  EXPECT_EQ(RedactURL("not a url"), "<invalid url>");
}

TEST(HttpClientUrlTest, StatusText) {
  EXPECT_EQ(StatusText(404), "Not Found");
  EXPECT_EQ(StatusText(502), "Bad Gateway");
  EXPECT_EQ(StatusText(429), "Too Many Requests");
  // A code without a known text gives an empty string.
  EXPECT_EQ(StatusText(599), "");
}

}  // namespace client_test_cc
}  // namespace
}  // namespace http::client
