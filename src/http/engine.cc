#include "http/engine.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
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
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {
namespace engine_cc {

// How often the deadlines of the connections are looked at: each is kept
// within this much of its time.
constexpr auto kSweepEvery = std::chrono::milliseconds(100);

constexpr std::string_view kBusy = "server busy\n";
constexpr std::string_view kPeerBusy = "server busy: too many connections from this address\n";

void NotFoundHandler(Context& c) { c.Data(404, "text/plain", "404 page not found"); }

// Descriptors kept for what the service opens besides connections: its
// files, logs, the database's connections and outgoing calls.
constexpr size_t kDescriptorReserve = 256;
// How long accepting rests when the process is out of descriptors.
constexpr auto kAcceptRest = std::chrono::milliseconds(50);
// The memory of thousands of connections that have ended stays with the
// allocator, scattered between what lives on; once most of a crowd of at
// least this many has gone, it is given back.
constexpr size_t kCrowd = 1024;

// Thousands of connections need as many descriptors: the soft limit is
// raised to the hard one, and the connections are bounded by what it leaves
// past the reserve (a quarter of a small limit).
size_t ConnectionsWithinDescriptors(size_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) getrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur == RLIM_INFINITY) return wanted;
  const size_t descriptors = limit.rlim_cur;
  return std::max<size_t>(1, std::min(wanted, descriptors - std::min(kDescriptorReserve, descriptors / 4)));
}

bool OutOfDescriptors(const boost::system::error_code& ec) {
  return ec == boost::system::errc::too_many_files_open || ec == boost::system::errc::too_many_files_open_in_system ||
         ec == boost::system::errc::no_buffer_space || ec == boost::system::errc::not_enough_memory;
}

void RefuseBusy(tcp::socket& socket, std::string_view text) {
  Answer busy;
  busy.status = 503;
  busy.content_type = "text/plain";
  bhttp::response<bhttp::string_body> message(AnswerHead(busy, BodyFraming::kLength, text.size(), ConnectionFate{}),
                                              std::string(text));
  // What the socket takes at once; the refused connection is not waited for.
  boost::system::error_code ignored;
  socket.non_blocking(true, ignored);
  bhttp::write(socket, message, ignored);
  socket.shutdown(tcp::socket::shutdown_send, ignored);
}

}  // namespace engine_cc
}  // namespace

struct Engine::Loop {
  explicit Loop(const ServerOptions& options)
      : handlers(options.handler_threads, std::max<size_t>(1, options.handler_threads / 4),
                 options.max_waiting_per_user) {}

  // Closes the connection, other than `keeping`, whose `since` is the
  // earliest of those that are not 0; false when all are.
  bool CloseEarliest(std::chrono::steady_clock::rep (Session::*since)() const, const Session* keeping = nullptr);
  // The connection that has waited longest for a request or for the rest
  // of its head.
  bool CloseLongestWaiting() { return CloseEarliest(&Session::WaitingSince); }

  struct Open {
    std::weak_ptr<Session> session;
    // The peer's address, "" for a trusted proxy's.
    std::string peer;
  };

  std::mutex mu;
  std::map<Session*, Open> sessions;
  // Open connections of each peer address but the trusted proxies'.
  std::map<std::string, size_t> peers;
  // The most connections open at once since memory was last given back.
  size_t crowd = 0;
  asio::io_context io;
  tcp::acceptor acceptor{asio::make_strand(io)};
  // Rests accepting while descriptors are out.
  asio::steady_timer rest{acceptor.get_executor()};
  // Sweeps the deadlines of the connections: one timer for all of them, so
  // that a request costs no timer of its own.
  asio::steady_timer sweep{io};
  // Last, so that it is gone first: the jobs it still runs post to `io`.
  HandlerTurns handlers;
};

bool Engine::Loop::CloseEarliest(std::chrono::steady_clock::rep (Session::*since_of)() const, const Session* keeping) {
  std::shared_ptr<Session> longest;
  {
    std::lock_guard lock(mu);
    // A connection in the table is whole even while it ends: its end waits
    // for the lock to leave the table.
    auto earliest = sessions.end();
    std::chrono::steady_clock::rep since = 0;
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
      const std::chrono::steady_clock::rep waiting = ((*it->first).*since_of)();
      if (waiting == 0 || it->first == keeping || (earliest != sessions.end() && waiting >= since)) continue;
      earliest = it;
      since = waiting;
    }
    if (earliest != sessions.end()) longest = earliest->second.session.lock();
  }
  // Closed and let go outside the lock, which its end takes.
  if (!longest) return false;
  longest->Close();
  return true;
}

Engine::Engine(ServerOptions options)
    : options_(std::move(options)),
      max_connections_(options_.max_connections),
      streams_(options_.max_streams != 0 ? options_.max_streams : std::max<size_t>(1, options_.max_connections / 2),
               options_.max_streams_per_user),
      bodies_(options_.max_held_body_bytes, options_.max_held_body_bytes_per_user),
      serving_(util::WithCancel(util::Context::Background())),
      loop_(std::make_unique<Loop>(options_)) {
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
  max_connections_ = engine_cc::ConnectionsWithinDescriptors(options_.max_connections);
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
    for (auto& [ptr, entry] : loop_->sessions) {
      if (auto session = entry.session.lock()) open.push_back(std::move(session));
    }
  }
  for (auto& session : open) session->Close();
  asio::post(loop_->acceptor.get_executor(), [this] {
    boost::system::error_code ignored;
    loop_->acceptor.close(ignored);
    loop_->rest.cancel();
    loop_->sweep.cancel();
  });
  loop_->io.stop();
}

void Engine::Accept() {
  loop_->acceptor.async_accept(asio::make_strand(loop_->io), [this](boost::system::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !loop_->acceptor.is_open()) return;
    if (engine_cc::OutOfDescriptors(ec)) {
      // The connection waits in the backlog while one that waits here is
      // closed and its descriptor freed; accepting rests meanwhile rather
      // than fail again at once.
      loop_->CloseLongestWaiting();
      loop_->rest.expires_after(engine_cc::kAcceptRest);
      return loop_->rest.async_wait([this](boost::system::error_code rested) {
        if (!rested) Accept();
      });
    }
    if (!ec) Admit(std::move(socket));
    Accept();
  });
}

void Engine::Admit(tcp::socket socket) {
  boost::system::error_code ec;
  const tcp::endpoint endpoint = socket.remote_endpoint(ec);
  if (ec) return;
  std::string peer = endpoint.address().to_string();
  if (ContainsAddress(options_.trusted_proxies, peer)) peer.clear();
  bool peer_full;
  bool full;
  {
    std::lock_guard lock(loop_->mu);
    auto held = loop_->peers.find(peer);
    peer_full = held != loop_->peers.end() && held->second >= options_.max_connections_per_peer;
    full = loop_->sessions.size() >= max_connections_;
  }
  if (peer_full) return engine_cc::RefuseBusy(socket, engine_cc::kPeerBusy);
  if (full && !loop_->CloseLongestWaiting()) return engine_cc::RefuseBusy(socket, engine_cc::kBusy);
  auto session = std::make_shared<Session>(static_cast<ConnectionHost&>(*this), std::move(socket));
  {
    std::lock_guard lock(loop_->mu);
    if (!peer.empty()) ++loop_->peers[peer];
    loop_->sessions[session.get()] = Loop::Open{session, std::move(peer)};
    loop_->crowd = std::max(loop_->crowd, loop_->sessions.size());
  }
  session->Start();
}

void Engine::Sweep() {
  loop_->sweep.expires_after(engine_cc::kSweepEvery);
  loop_->sweep.async_wait([this](boost::system::error_code ec) {
    if (ec) return;
    const auto now = std::chrono::steady_clock::now();
    // Let go outside the lock: the end of the last hold of a connection
    // takes it.
    std::vector<std::shared_ptr<Session>> open;
    {
      std::lock_guard lock(loop_->mu);
      open.reserve(loop_->sessions.size());
      for (auto& [ptr, entry] : loop_->sessions) {
        if (auto session = entry.session.lock()) open.push_back(std::move(session));
      }
    }
    for (auto& session : open) session->Expire(now);
    Sweep();
  });
}

bool Engine::ShedPartialHead(const Session* keeping) {
  return loop_->CloseEarliest(&Session::PartialHeadSince, keeping);
}

void Engine::Forget(Session* session) {
  bool dispersed = false;
  {
    std::lock_guard lock(loop_->mu);
    auto open = loop_->sessions.find(session);
    if (open == loop_->sessions.end()) return;
    if (!open->second.peer.empty()) {
      auto peer = loop_->peers.find(open->second.peer);
      if (--peer->second == 0) loop_->peers.erase(peer);
    }
    loop_->sessions.erase(open);
    if (loop_->crowd >= engine_cc::kCrowd && loop_->sessions.size() <= loop_->crowd / 4) {
      loop_->crowd = loop_->sessions.size();
      dispersed = true;
    }
  }
  if (dispersed) malloc_trim(0);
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
  refusal = c.TakeAnswer();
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
  out = c.TakeAnswer();
}

}  // namespace http
