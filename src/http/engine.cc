#include "http/engine.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <map>
#include <thread>

#include "http/address.h"
#include "http/answer_head.h"
#include "http/client_ip.h"
#include "http/handler_turns.h"
#include "http/middleware/identity.h"
#include "http/session.h"
#include "logging/eventlog.h"
#include "logging/main_logger.h"
#include "util/text.h"

namespace http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {
namespace engine_cc {

// How often the deadlines of the connections are looked at: each is kept
// within this much of its time.
constexpr auto kSweepEvery = std::chrono::milliseconds(100);

constexpr std::string_view kBusy = "server busy\n";

void NotFoundHandler(Context& c) { c.Data(404, "text/plain", "404 page not found"); }

// Thousands of connections need as many descriptors: the soft limit is
// raised to the hard one.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

void TakeAnswer(Context& c, Answer& out) {
  out.status = c.Status();
  out.headers = c.ResponseHeaders();
  out.owner = c.Get("uid").value_or("");
  if (std::optional<StreamBody> stream = c.TakeStream()) {
    out.content_type = stream->content_type;
    out.stream = std::move(stream);
    return;
  }
  if (std::optional<FileBody> file = c.TakeFile()) {
    out.content_type = file->content_type;
    out.file = std::move(file);
    return;
  }
  out.content_type = c.ContentType();
  out.body = c.TakeBody();
}

}  // namespace engine_cc
}  // namespace

struct Engine::Loop {
  explicit Loop(size_t handler_threads) : handlers(handler_threads, std::max<size_t>(1, handler_threads / 4)) {}

  std::mutex mu;
  std::map<Session*, std::weak_ptr<Session>> sessions;
  asio::io_context io;
  tcp::acceptor acceptor{asio::make_strand(io)};
  // Sweeps the deadlines of the connections: one timer for all of them, so
  // that a request costs no timer of its own.
  asio::steady_timer sweep{io};
  // Last, so that it is gone first: the jobs it still runs post to `io`.
  HandlerTurns handlers;
};

Engine::Engine(ServerOptions options)
    : options_(std::move(options)),
      streams_(options_.max_streams != 0 ? options_.max_streams : std::max<size_t>(1, options_.max_connections / 2),
               options_.max_streams_per_user),
      bodies_(options_.max_held_body_bytes, options_.max_held_body_bytes_per_user),
      serving_(util::WithCancel(util::Context::Background())),
      loop_(std::make_unique<Loop>(options_.handler_threads)) {
  Publish();
}

Engine::~Engine() { Stop(); }

void Engine::Use(HandlerFunc middleware) {
  std::lock_guard lock(mu_);
  root_handlers_.push_back(std::move(middleware));
}

RouterGroup Engine::Group(const std::string& relative, HandlersChain middleware) {
  return Root().Group(relative, std::move(middleware));
}

RouterGroup Engine::Root() {
  std::lock_guard lock(mu_);
  return RouterGroup(this, "/", root_handlers_);
}

void Engine::AddRoute(const std::string& method, const std::string& pattern, HandlersChain chain, size_t body_limit) {
  std::lock_guard lock(mu_);
  staging_.Add(method, pattern, std::move(chain), body_limit);
}

void Engine::NoRoute(HandlerFunc handler) {
  std::lock_guard lock(mu_);
  no_route_ = std::move(handler);
}

void Engine::Publish() {
  std::lock_guard lock(mu_);
  auto table = std::make_shared<RouteTable>(staging_);
  table->not_found = root_handlers_;
  table->not_found.push_back(no_route_ ? no_route_ : HandlerFunc(engine_cc::NotFoundHandler));
  table->head_checks = root_handlers_.size();
  live_ = std::move(table);
}

std::shared_ptr<const RouteTable> Engine::Live() const {
  std::lock_guard lock(mu_);
  return live_;
}

util::Result<int> Engine::Bind(const std::string& host, int port) {
  engine_cc::RaiseDescriptorLimit();
  boost::system::error_code ec;
  tcp::endpoint endpoint;
  asio::ip::address address = asio::ip::make_address(host, ec);
  if (!ec) {
    endpoint = tcp::endpoint(address, static_cast<unsigned short>(port));
  } else {
    tcp::resolver resolver(loop_->io);
    auto found = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, ec);
    if (!ec && found.begin() != found.end()) endpoint = found.begin()->endpoint();
  }
  tcp::acceptor& acceptor = loop_->acceptor;
  if (!ec) acceptor.open(endpoint.protocol(), ec);
  // SO_REUSEADDR only: SO_REUSEPORT would let a second process listen on a
  // port that is already taken.
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(SOMAXCONN, ec);
  if (ec) {
    acceptor.close();
    return util::Fail("listen tcp " + FormatHostPort(host, port) + ": " + ec.message());
  }
  int bound = acceptor.local_endpoint().port();
  bound_ = FormatHostPort(host, bound);
  return bound;
}

util::Status Engine::Listen() {
  if (!loop_->acceptor.is_open()) return util::Fail("serve http on " + bound_ + " failed");
  Accept();
  Sweep();
  std::vector<std::thread> threads;
  for (size_t i = 1; i < options_.io_threads; ++i) threads.emplace_back([this] { loop_->io.run(); });
  loop_->io.run();
  for (std::thread& t : threads) t.join();
  return util::Ok();
}

util::Status Engine::Serve(const std::string& host, int port) {
  auto bound = Bind(host, port);
  if (!bound) return util::Fail(bound.error());
  return Listen();
}

void Engine::Stop() {
  serving_.cancel();
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(loop_->mu);
    for (auto& [ptr, weak] : loop_->sessions) {
      if (auto session = weak.lock()) open.push_back(std::move(session));
    }
  }
  for (auto& session : open) session->Close();
  asio::post(loop_->acceptor.get_executor(), [this] {
    boost::system::error_code ignored;
    loop_->acceptor.close(ignored);
    loop_->sweep.cancel();
  });
  loop_->io.stop();
}

void Engine::Accept() {
  loop_->acceptor.async_accept(asio::make_strand(loop_->io), [this](boost::system::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !loop_->acceptor.is_open()) return;
    if (!ec) {
      bool full;
      {
        std::lock_guard lock(loop_->mu);
        full = loop_->sessions.size() >= options_.max_connections;
      }
      if (full) {
        Answer busy;
        busy.status = 503;
        busy.content_type = "text/plain";
        const std::string text =
            WriteAnswerHead(busy, BodyFraming::kLength, engine_cc::kBusy.size(), ConnectionFate{}) +
            std::string(engine_cc::kBusy);
        (void)::send(socket.native_handle(), text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(socket.native_handle(), SHUT_WR);
      } else {
        auto session = std::make_shared<Session>(static_cast<ConnectionHost&>(*this), std::move(socket));
        {
          std::lock_guard lock(loop_->mu);
          loop_->sessions[session.get()] = session;
        }
        session->Start();
      }
    }
    Accept();
  });
}

void Engine::Sweep() {
  loop_->sweep.expires_after(engine_cc::kSweepEvery);
  loop_->sweep.async_wait([this](boost::system::error_code ec) {
    if (ec) return;
    const auto now = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(loop_->mu);
      for (auto& [ptr, weak] : loop_->sessions) {
        if (auto session = weak.lock()) session->Expire(now);
      }
    }
    Sweep();
  });
}

void Engine::Forget(Session* session) {
  std::lock_guard lock(loop_->mu);
  loop_->sessions.erase(session);
}

HandlerTurns& Engine::Handlers() { return loop_->handlers; }

LiveRoute Engine::Route(const Request& req) const {
  LiveRoute route{Live(), std::nullopt, 0};
  // The target's own path: its segments are decoded once it is split.
  const std::string path = req.target.substr(0, req.target.find('?'));
  route.match = route.table->Find(req.method == "HEAD" ? std::string("GET") : req.method, path);
  route.body_limit = route.match && route.match->body_limit != 0 ? route.match->body_limit : options_.max_body_bytes;
  return route;
}

Context Engine::RoutedContext(const LiveRoute& route, const Request& req) const {
  Context c(req, route.match ? route.match->chain : &route.table->not_found,
            route.match ? route.match->params : std::map<std::string, std::string>{},
            ResolveClientIP(req, options_.trusted_proxies), serving_.ctx);
  if (route.match) c.SetFullPath(route.match->pattern);
  return c;
}

bool Engine::CheckHead(const LiveRoute& route, const Request& req, Answer& refusal, std::string& owner) {
  Context c = RoutedContext(route, req);
  c.CheckHeadOnly(route.table->head_checks);
  try {
    c.Next();
  } catch (...) {
    c.ClearBody();
    c.SetStatus(500);
  }
  // Paths that need no identity (MCP) still count a named user's body in
  // that user's share, not in the share of requests without one.
  owner = c.Get("uid").value_or("");
  if (std::string named(util::TrimSpace(req.HeaderValue("X-Wq-User-Id")));
      owner.empty() && middleware::ValidIdentity(named)) {
    owner = std::move(named);
  }
  if (c.HeadPassed()) return true;
  engine_cc::TakeAnswer(c, refusal);
  refusal.stream.reset();
  return false;
}

void Engine::Dispatch(const LiveRoute& route, const Request& req, std::function<bool()> client_gone, Answer& out) {
  Context c = RoutedContext(route, req);
  c.SetClientGone(std::move(client_gone));
  try {
    c.Next();
  } catch (const std::exception& e) {
    // Last line of defence behind the recovery middleware.
    c.ClearBody();
    c.SetStatus(500);
    logging::eventlog::Error(logging::GetInstance(), "请求处理异常",
                             {"请求: " + req.method + " " + req.path, std::string("错误: ") + e.what()});
  } catch (...) {
    c.ClearBody();
    c.SetStatus(500);
    logging::eventlog::Error(logging::GetInstance(), "请求处理异常", {"请求: " + req.method + " " + req.path});
  }
  engine_cc::TakeAnswer(c, out);
}

}  // namespace http
