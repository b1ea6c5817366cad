#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"

namespace http {

// The routes of every method with the chain each was registered with, and
// the engine-wide chain that unmatched requests run. Path patterns are split
// at "/": ":name" matches one segment, a last "*name" the rest; at each
// position a static segment wins over a parameter, a parameter over "*".
class RouteTable {
 public:
  struct Match {
    const HandlersChain* chain = nullptr;
    std::string pattern;
    std::map<std::string, std::string> params;
    size_t body_limit = 0;  // as registered
  };

  // Throws std::invalid_argument when the method and pattern are taken.
  // `body_limit` is kept for the route's requests; 0 leaves the limit to
  // the engine.
  void Add(const std::string& method, const std::string& pattern, HandlersChain chain, size_t body_limit = 0);
  // The route of `path` as the request target has it, its segments
  // percent-decoded once it is split at "/".
  std::optional<Match> Find(const std::string& method, const std::string& path) const;

  // The chain of requests no route matches, ending in the 404 answer.
  HandlersChain not_found;
  // The middleware every chain begins with (the Host check, the identity),
  // which a head with a body passes before the body is read.
  size_t head_checks = 0;

 private:
  enum class Kind { kStatic, kParam, kWildcard };
  struct Segment {
    Kind kind;
    std::string text;
  };
  struct Route {
    std::string pattern;
    std::vector<Segment> segments;
    HandlersChain chain;
    size_t body_limit = 0;
  };

  static std::vector<Segment> Parse(const std::string& pattern);
  static bool MatchRoute(const Route& route, const std::vector<std::string>& parts,
                         std::map<std::string, std::string>* params);
  // True when `a` is more specific than `b`.
  static bool MoreSpecific(const Route& a, const Route& b);

  std::map<std::string, std::vector<Route>> routes_;
};

// Joins a group path and a relative path as route patterns are written:
// "/media" and "/:id" give "/media/:id", "/settings" and "" give "/settings".
std::string JoinRoutePath(const std::string& base, const std::string& relative);

}  // namespace http
