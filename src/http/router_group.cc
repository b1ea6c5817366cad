/*
 * Turns a group's prefix, chain and body limit into routes on the engine. A child's chain is the
 * parent's handlers followed by its own, and the route's handler comes last.
 */
#include "http/router_group.h"

#include "http/engine.h"
#include "http/route_table.h"

namespace http {

RouterGroup RouterGroup::Group(const std::string& relative, HandlersChain middleware) const {
  HandlersChain handlers = handlers_;
  for (HandlerFunc& m : middleware) handlers.push_back(std::move(m));
  return RouterGroup(engine_, JoinRoutePath(base_, relative), std::move(handlers), body_limit_);
}

void RouterGroup::Handle(const std::string& method, const std::string& relative, HandlerFunc handler) const {
  HandlersChain chain = handlers_;
  chain.push_back(std::move(handler));
  engine_->AddRoute(method, JoinRoutePath(base_, relative), std::move(chain), body_limit_);
}

void RouterGroup::Any(const std::string& relative, HandlerFunc handler) const {
  // The handler is copied for each method; moving it would leave the later ones a moved-from
  // handler.
  for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"}) Handle(method, relative, handler);
}

}  // namespace http
