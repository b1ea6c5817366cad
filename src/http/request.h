#pragma once

#include <map>
#include <string>
#include <string_view>

namespace http {

// Header names compare without regard to case.
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
// Header fields with their values as sent, in the order they came.
using Headers = std::multimap<std::string, std::string, CaseInsensitiveLess>;
using Params = std::multimap<std::string, std::string>;

// One request as the server read it: the head as sent, the path and query
// decoded from its target, and the whole body.
struct Request {
  std::string method;
  std::string target;
  std::string path;
  Params params;
  Headers headers;
  std::string body;
  std::string remote_addr;

  // The first value of the header, "" when absent.
  std::string HeaderValue(const std::string& name) const;
  size_t HeaderCount(const std::string& name) const { return headers.count(name); }
  bool HasHeader(const std::string& name) const { return headers.count(name) > 0; }
  // Sets target, path and params from a request target.
  void SetTarget(std::string_view target);
};

// Percent-decodes `text`; a '%' without two hex digits stays as it is.
// With `plus_as_space` (query components) '+' is a space.
std::string DecodeURL(std::string_view text, bool plus_as_space);
// The fields of a query string ("a=1&b=x%20y"), decoded.
Params ParseQuery(std::string_view query);

}  // namespace http
