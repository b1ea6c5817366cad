#include "http/engine.h"

#include <cerrno>
#include <cstring>

#include "http/address.h"
#include "http/client_ip.h"
#include "http/connection_threads.h"
#include "logging/eventlog.h"
#include "logging/main_logger.h"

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

void NotFoundHandler(Context& c) { c.Data(404, "text/plain", "404 page not found"); }

void WriteResponse(Context& c, httplib::Response& res) {
  res.status = c.Status();
  for (const auto& [name, value] : c.ResponseHeaders()) res.set_header(name, value);
  if (std::optional<StreamBody> stream = c.TakeStream()) {
    auto state = std::make_shared<StreamBody>(std::move(*stream));
    res.set_chunked_content_provider(
        state->content_type,
        [state](size_t, httplib::DataSink& sink) {
          SinkWriter writer(sink);
          state->body(writer);
          sink.done();
          return true;
        },
        [state](bool) {
          if (state->on_end) state->on_end();
        });
    return;
  }
  if (!c.ResponseBody().empty() || !c.ContentType().empty()) res.set_content(c.ResponseBody(), c.ContentType());
}

}  // namespace

Engine::Engine(ServerOptions options)
    : options_(std::move(options)), serving_(util::WithCancel(util::Context::Background())) {
  size_t max_connections = options_.max_connections;
  server_.new_task_queue = [max_connections] { return new ConnectionThreads(max_connections); };
  server_.set_read_timeout(options_.read_timeout);
  server_.set_write_timeout(options_.write_timeout);
  server_.set_payload_max_length(options_.max_body_bytes);
  // SO_REUSEADDR only: the library's default SO_REUSEPORT would let a second
  // process listen on a port that is already taken.
  server_.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  auto dispatch = [this](const httplib::Request& req, httplib::Response& res) { Dispatch(req, res); };
  server_.Get(".*", dispatch);
  server_.Post(".*", dispatch);
  server_.Put(".*", dispatch);
  server_.Patch(".*", dispatch);
  server_.Delete(".*", dispatch);
  server_.Options(".*", dispatch);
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

void Engine::AddRoute(const std::string& method, const std::string& pattern, HandlersChain chain) {
  std::lock_guard lock(mu_);
  staging_.Add(method, pattern, std::move(chain));
}

void Engine::Publish() {
  std::lock_guard lock(mu_);
  auto table = std::make_shared<RouteTable>(staging_);
  table->not_found = root_handlers_;
  table->not_found.push_back(NotFoundHandler);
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

}  // namespace http
