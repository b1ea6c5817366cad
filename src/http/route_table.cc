/*
 * Keeps the routes of each method as parsed segments and finds the best one for a path. Add parses
 * a pattern and rejects duplicates; Find splits and decodes the path, tries each route of the
 * method with MatchRoute and keeps the winner by MoreSpecific. Two different routes that match one
 * path differ in kind at some position, so the order of registration does not decide.
 */
#include "http/route_table.h"

#include <stdexcept>

#include "util/text.h"

namespace http {
namespace {
namespace route_table_cc {

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts = util::Split(path, "/");
  // A leading "/" gives one empty part in front; a trailing "/" an empty last
  // part, which keeps "/mcp/" apart from "/mcp".
  if (!parts.empty() && parts.front().empty()) parts.erase(parts.begin());
  return parts;
}

}  // namespace route_table_cc
}  // namespace

std::string JoinRoutePath(const std::string& base, const std::string& relative) {
  if (relative.empty()) return base.empty() ? "/" : base;
  std::string out = base;
  // Dropping one trailing slash leaves a single one at the seam: "/" and "/media" give "/media",
  // "/media/" and "id" give "/media/id".
  if (!out.empty() && out.back() == '/') out.pop_back();
  if (relative.front() != '/') out.push_back('/');
  out += relative;
  return out;
}

std::vector<RouteTable::Segment> RouteTable::Parse(const std::string& pattern) {
  std::vector<Segment> out;
  std::vector<std::string> parts = route_table_cc::SplitPath(pattern);
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (!part.empty() && part[0] == ':') {
      out.push_back({Kind::kParam, part.substr(1)});
    } else if (!part.empty() && part[0] == '*') {
      // MatchRoute returns as soon as it meets a wildcard, so segments behind one would not be
      // compared.
      if (i + 1 != parts.size()) throw std::invalid_argument("wildcard must be last in route " + pattern);
      out.push_back({Kind::kWildcard, part.substr(1)});
    } else {
      out.push_back({Kind::kStatic, part});
    }
  }
  return out;
}

void RouteTable::Add(const std::string& method, const std::string& pattern, HandlersChain chain, size_t body_limit) {
  std::vector<Route>& list = routes_[method];
  std::vector<Segment> segments = Parse(pattern);
  for (const Route& route : list) {
    bool same = route.segments.size() == segments.size();
    for (size_t i = 0; same && i < segments.size(); ++i) {
      // Parameter names are left out of the comparison: "/media/:id" and "/media/:name" match the
      // same paths, so the second is refused.
      same = route.segments[i].kind == segments[i].kind &&
             (segments[i].kind != Kind::kStatic || route.segments[i].text == segments[i].text);
    }
    if (same) throw std::invalid_argument("route registered twice: " + method + " " + pattern);
  }
  list.push_back(Route{pattern, std::move(segments), std::move(chain), body_limit});
}

bool RouteTable::MatchRoute(const Route& route, const std::vector<std::string>& parts,
                            std::map<std::string, std::string>* params) {
  for (size_t i = 0; i < route.segments.size(); ++i) {
    const Segment& segment = route.segments[i];
    if (segment.kind == Kind::kWildcard) {
      if (i >= parts.size()) return false;
      std::string rest;
      for (size_t j = i; j < parts.size(); ++j) rest += "/" + parts[j];
      (*params)[segment.text] = rest;
      return true;
    }
    if (i >= parts.size()) return false;
    if (segment.kind == Kind::kStatic) {
      if (segment.text != parts[i]) return false;
    } else {
      // A parameter needs text, so "/media/" does not match "/media/:id".
      if (parts[i].empty()) return false;
      (*params)[segment.text] = parts[i];
    }
  }
  // Parts left over mean the path is longer than the pattern, which only a wildcard allows, and
  // that case has returned above.
  return route.segments.size() == parts.size();
}

bool RouteTable::MoreSpecific(const Route& a, const Route& b) {
  size_t n = std::min(a.segments.size(), b.segments.size());
  for (size_t i = 0; i < n; ++i) {
    // Relies on the order of the Kind enumerators, static before parameter before wildcard. The
    // first differing position decides: "/media/list" beats "/media/:id".
    if (a.segments[i].kind != b.segments[i].kind) return a.segments[i].kind < b.segments[i].kind;
  }
  return a.segments.size() > b.segments.size();
}

std::optional<RouteTable::Match> RouteTable::Find(const std::string& method, const std::string& path) const {
  auto it = routes_.find(method);
  if (it == routes_.end()) return std::nullopt;
  // Split before decoding: an encoded slash is part of its segment.
  std::vector<std::string> parts = route_table_cc::SplitPath(path);
  // "/media/a%2Fb" becomes "media" and "a/b", and a parameter takes the latter as one value.
  for (std::string& part : parts) part = DecodeURL(part, false);
  const Route* best = nullptr;
  std::map<std::string, std::string> best_params;
  for (const Route& route : it->second) {
    std::map<std::string, std::string> params;
    if (!MatchRoute(route, parts, &params)) continue;
    if (best == nullptr || MoreSpecific(route, *best)) {
      best = &route;
      best_params = std::move(params);
    }
  }
  if (best == nullptr) return std::nullopt;
  // The match points at the chain inside the table, so a later Add for the same method can move
  // the routes and leave the pointer dangling.
  return Match{&best->chain, best->pattern, std::move(best_params), best->body_limit};
}

}  // namespace http
