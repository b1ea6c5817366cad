#pragma once

#include <cstddef>
#include <string>

#include "http/context.h"

namespace http {

class Engine;

// A path prefix with the middleware chain its routes run behind and the
// body limit of their requests. A group copies its parent's chain and limit
// when it is made, and a route copies its group's when it is registered:
// later middleware does not reach them.
class RouterGroup {
 public:
  RouterGroup(Engine* engine, std::string base, HandlersChain handlers, size_t body_limit = 0)
      : engine_(engine), base_(std::move(base)), handlers_(std::move(handlers)), body_limit_(body_limit) {}

  RouterGroup Group(const std::string& relative, HandlersChain middleware = {}) const;
  // The same group, whose routes take request bodies of up to `bytes`
  // instead of the engine's limit (ServerOptions::max_body_bytes).
  RouterGroup WithBodyLimit(size_t bytes) const { return RouterGroup(engine_, base_, handlers_, bytes); }
  void Use(HandlerFunc middleware) { handlers_.push_back(std::move(middleware)); }

  void Handle(const std::string& method, const std::string& relative, HandlerFunc handler) const;
  void GET(const std::string& relative, HandlerFunc handler) const { Handle("GET", relative, std::move(handler)); }
  void POST(const std::string& relative, HandlerFunc handler) const { Handle("POST", relative, std::move(handler)); }
  void PUT(const std::string& relative, HandlerFunc handler) const { Handle("PUT", relative, std::move(handler)); }
  void PATCH(const std::string& relative, HandlerFunc handler) const { Handle("PATCH", relative, std::move(handler)); }
  void DELETE(const std::string& relative, HandlerFunc handler) const {
    Handle("DELETE", relative, std::move(handler));
  }
  void OPTIONS(const std::string& relative, HandlerFunc handler) const {
    Handle("OPTIONS", relative, std::move(handler));
  }
  // Every method the server accepts.
  void Any(const std::string& relative, HandlerFunc handler) const;

  const std::string& BasePath() const { return base_; }
  const HandlersChain& Handlers() const { return handlers_; }

 private:
  Engine* engine_;
  std::string base_;
  HandlersChain handlers_;
  size_t body_limit_;  // 0: the engine's
};

}  // namespace http
