#include "http/engine.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "http/address.h"
#include "http/body_reader.h"
#include "http/client_ip.h"
#include "http/connection_threads.h"
#include "logging/eventlog.h"
#include "logging/main_logger.h"
#include "util/text.h"

namespace http {
namespace {

class SinkWriter : public StreamWriter {
 public:
  explicit SinkWriter(httplib::DataSink& sink) : sink_(sink) {}
  bool Write(std::string_view data) override { return sink_.write(data.data(), data.size()); }
  bool Alive() override { return sink_.is_writable(); }

 private:
  httplib::DataSink& sink_;
};

// Reads the part of the file the library asks for next, one piece at a time.
bool ProvideFilePiece(const FileBody& file, size_t offset, size_t length, httplib::DataSink& sink) {
  char piece[64 << 10];
  ssize_t n;
  do {
    n = ::pread(file.file->get(), piece, std::min(length, sizeof(piece)), static_cast<off_t>(file.offset + offset));
  } while (n < 0 && errno == EINTR);
  // A file cut short under the answer ends the connection; the length is sent.
  if (n <= 0) return false;
  return sink.write(piece, static_cast<size_t>(n));
}

void NotFoundHandler(Context& c) { c.Data(404, "text/plain", "404 page not found"); }

constexpr char kBodiesBusy[] = "503 server busy: too many request bodies at once";

void Refuse(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, "text/plain");
  res.set_header("Connection", "close");
  if (Connection* conn = Connection::Current()) conn->CloseAfterAnswer();
}

// The library's request loop for one request, which it keeps private; an
// explicit instantiation may name a private member, so the pointer is taken
// there.
using ProcessRequestFn = bool (httplib::Server::*)(httplib::Stream&, bool, bool&,
                                                   const std::function<void(httplib::Request&)>&);
ProcessRequestFn ProcessRequest();
template <ProcessRequestFn Fn>
struct ProcessRequestAccess {
  friend ProcessRequestFn ProcessRequest() { return Fn; }
};
template struct ProcessRequestAccess<&httplib::Server::process_request>;

void RefuseConnection(socket_t sock) {
  constexpr std::string_view kBusy =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 12\r\n"
      "Connection: close\r\n\r\nserver busy\n";
  (void)::send(sock, kBusy.data(), kBusy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

bool Engine::Server::process_and_close_socket(socket_t sock) {
  bool served = false;
  if (ConnectionThreads::Refusing()) {
    RefuseConnection(sock);
  } else {
    int yes = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    Connection conn(sock, ConnectionLimits{options_.head_timeout, options_.read_timeout, options_.write_timeout});
    auto stopped = [this] { return svr_sock_ == INVALID_SOCKET; };
    auto head_read = [&conn](httplib::Request& req) { conn.HeadRead(req); };
    for (size_t left = options_.keep_alive_max_requests; left > 0; --left) {
      if (!conn.WaitForRequest(options_.keep_alive_timeout, stopped)) break;
      bool closed = false;
      served = (this->*ProcessRequest())(conn, left == 1, closed, head_read);
      if (!served || closed || conn.closing()) break;
    }
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

Engine::Engine(ServerOptions options)
    : options_(std::move(options)),
      server_(options_),
      streams_(options_.max_streams != 0 ? options_.max_streams : std::max<size_t>(1, options_.max_connections / 2),
               options_.max_streams_per_user),
      bodies_(options_.max_held_body_bytes),
      serving_(util::WithCancel(util::Context::Background())) {
  size_t max_connections = options_.max_connections;
  size_t max_waiting = options_.max_waiting_connections;
  server_.new_task_queue = [max_connections, max_waiting] {
    return new ConnectionThreads(max_connections, max_waiting);
  };
  // The largest body any route takes is checked by route before the library
  // reads it; the library's own bound is only a backstop.
  server_.set_payload_max_length(std::max(options_.max_body_bytes, options_.max_held_body_bytes));
  // Our connection loop serves these limits; the library announces its own
  // in each answer's Keep-Alive header, so it is given the same ones.
  server_.set_keep_alive_timeout(static_cast<time_t>(options_.keep_alive_timeout.count()));
  server_.set_keep_alive_max_count(options_.keep_alive_max_requests);
  // SO_REUSEADDR only: the library's default SO_REUSEPORT would let a second
  // process listen on a port that is already taken.
  server_.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  server_.set_pre_routing_handler(
      [this](const httplib::Request& req, httplib::Response& res) { return PreRoute(req, res); });
  auto dispatch = [this](const httplib::Request& req, httplib::Response& res) { DispatchWithUnreadBody(req, res); };
  auto with_body = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    DispatchWithBody(req, res, reader);
  };
  server_.Get(".*", dispatch);
  server_.Options(".*", dispatch);
  // The library hands these methods' bodies to a reader, but for a DELETE
  // without Content-Length; it reads no body of GET, HEAD and OPTIONS.
  server_.Post(".*", with_body);
  server_.Put(".*", with_body);
  server_.Patch(".*", with_body);
  server_.Delete(".*", with_body);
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
  table->not_found.push_back(no_route_ ? no_route_ : HandlerFunc(NotFoundHandler));
  live_ = std::move(table);
}

std::shared_ptr<const RouteTable> Engine::Live() const {
  std::lock_guard lock(mu_);
  return live_;
}

util::Result<int> Engine::Bind(const std::string& host, int port) {
  errno = 0;
  int bound = port;
  bool ok;
  if (port == 0) {
    bound = server_.bind_to_any_port(host);
    ok = bound > 0;
  } else {
    ok = server_.bind_to_port(host, port);
  }
  if (!ok) {
    std::string reason = errno != 0 ? std::strerror(errno) : "cannot bind";
    return util::Fail("listen tcp " + FormatHostPort(host, port) + ": " + reason);
  }
  // The library listens with a backlog of 5, which drops the connections of
  // a burst (a page opening several streams) into SYN retries.
  ::listen(server_.ListeningSocket(), SOMAXCONN);
  bound_ = FormatHostPort(host, bound);
  return bound;
}

util::Status Engine::Listen() {
  if (!server_.listen_after_bind()) return util::Fail("serve http on " + bound_ + " failed");
  return util::Ok();
}

util::Status Engine::Serve(const std::string& host, int port) {
  auto bound = Bind(host, port);
  if (!bound) return util::Fail(bound.error());
  return Listen();
}

void Engine::Stop() {
  serving_.cancel();
  server_.stop();
}

size_t Engine::BodyLimit(const httplib::Request& req) const {
  const std::string& method = req.method == "HEAD" ? std::string("GET") : req.method;
  std::optional<RouteTable::Match> match = Live()->Find(method, req.path);
  return match && match->body_limit != 0 ? match->body_limit : options_.max_body_bytes;
}

httplib::Server::HandlerResponse Engine::PreRoute(const httplib::Request& req, httplib::Response& res) {
  // The library would cut every answer to the requested byte ranges, JSON and
  // errors included; file answers serve ranges themselves. The request object
  // is the library's own mutable one, handed out as const.
  const_cast<httplib::Request&>(req).ranges.clear();
  if (req.has_header("Content-Length")) {
    std::string length_text = req.get_header_value("Content-Length");
    std::optional<uint64_t> length = util::ParseUint64(length_text);
    // The library would read a malformed length as its leading digits and
    // take the rest for the next request.
    if (length_text.empty() || length_text.find_first_not_of("0123456789") != std::string::npos) {
      Refuse(res, 400, "400 invalid Content-Length");
      return httplib::Server::HandlerResponse::Handled;
    }
    // All digits but past 64 bits counts as too large.
    if (!length || *length > BodyLimit(req)) {
      Refuse(res, 413, "413 request body too large");
      return httplib::Server::HandlerResponse::Handled;
    }
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

void Engine::DispatchWithUnreadBody(const httplib::Request& req, httplib::Response& res) {
  if (!HasBody(req.headers)) return Dispatch(req, res);
  httplib::Request with_body = req;
  Connection* conn = Connection::Current();
  BodyRead read = conn ? ReadBody(*conn, req.headers, BodyLimit(req), &with_body.body) : BodyRead::kBroken;
  if (read == BodyRead::kTooLarge) return Refuse(res, 413, "413 request body too large");
  if (read == BodyRead::kBroken) return Refuse(res, 400, "400 incomplete request body");
  util::ByteBudget::Share held(bodies_);
  if (!held.Grow(with_body.body.size())) return Refuse(res, 503, kBodiesBusy);
  Dispatch(with_body, res);
}

void Engine::DispatchWithBody(const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) {
  if (req.method == "DELETE" && !req.has_header("Content-Length")) return DispatchWithUnreadBody(req, res);
  httplib::Request with_body = req;
  util::ByteBudget::Share held(bodies_);
  // Without a length or a transfer coding a request has no body.
  if (HasBody(req.headers)) {
    const size_t limit = BodyLimit(req);
    size_t received = 0;
    bool too_large = false;
    bool busy = false;
    auto take = [&](const char* data, size_t size, bool keep) {
      received += size;
      if (received > limit) {
        too_large = true;
        return false;
      }
      if (keep && !held.Grow(size)) {
        busy = true;
        return false;
      }
      if (keep) with_body.body.append(data, size);
      return true;
    };
    bool read;
    if (req.is_multipart_form_data()) {
      // No route takes form uploads; the parts are counted, not kept.
      read = reader([](const httplib::MultipartFormData&) { return true; },
                    [&](const char* data, size_t size) { return take(data, size, false); });
    } else {
      read = reader([&](const char* data, size_t size) { return take(data, size, true); });
    }
    if (too_large) return Refuse(res, 413, "413 request body too large");
    if (busy) return Refuse(res, 503, kBodiesBusy);
    if (!read) return Refuse(res, 400, "400 incomplete request body");
  }
  Dispatch(with_body, res);
}

void Engine::Dispatch(const httplib::Request& req, httplib::Response& res) {
  std::shared_ptr<const RouteTable> table = Live();
  const std::string& method = req.method == "HEAD" ? std::string("GET") : req.method;
  std::optional<RouteTable::Match> match = table->Find(method, req.path);
  const HandlersChain* chain = match ? match->chain : &table->not_found;
  Context c(req, chain, match ? std::move(match->params) : std::map<std::string, std::string>{},
            ResolveClientIP(req, options_.trusted_proxies), serving_.ctx);
  if (match) c.SetFullPath(match->pattern);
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
  WriteResponse(c, res);
}

void Engine::WriteResponse(Context& c, httplib::Response& res) {
  res.status = c.Status();
  for (const auto& [name, value] : c.ResponseHeaders()) res.set_header(name, value);
  if (std::optional<StreamBody> stream = c.TakeStream()) {
    auto state = std::make_shared<StreamBody>(std::move(*stream));
    auto slot = streams_.TryTake(c.Get("uid").value_or(""));
    if (!slot) {
      if (state->on_end) state->on_end();
      const bool own = slot.error() == StreamRefusal::kOwnerFull;
      res.status = own ? 429 : 503;
      res.set_content(own ? "429 too many open streams of this user" : "503 too many open streams", "text/plain");
      return;
    }
    res.set_chunked_content_provider(
        state->content_type,
        [state](size_t, httplib::DataSink& sink) {
          SinkWriter writer(sink);
          state->body(writer);
          sink.done();
          return true;
        },
        [state, slot = std::move(*slot)](bool) {
          if (state->on_end) state->on_end();
        });
    return;
  }
  if (std::optional<FileBody> file = c.TakeFile()) {
    auto body = std::make_shared<FileBody>(std::move(*file));
    res.set_content_provider(body->length, body->content_type,
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                               return ProvideFilePiece(*body, offset, length, sink);
                             });
    return;
  }
  if (c.ResponseBody().empty() && c.ContentType().empty()) return;
  // Answers run to hundreds of kilobytes: the body moves, as set_content
  // would copy it.
  res.headers.erase("Content-Type");
  res.set_header("Content-Type", c.ContentType());
  res.body = c.TakeBody();
}

}  // namespace http
