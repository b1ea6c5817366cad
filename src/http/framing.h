#pragma once

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "http/request.h"

namespace http {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// Why a request head cannot be served as it frames its body.
struct FramingRefusal {
  int status;
  std::string text;
};

// The request of a head the parser has read, its header values as sent.
Request RequestOfHead(const RequestParser& parser, const std::string& remote_addr);

// Refuses what the parser lets through but a gateway in front may frame
// otherwise: a length next to a transfer coding (400), a coding other than
// one chunked (501, or 400 when chunked is repeated).
std::optional<FramingRefusal> CheckFraming(const Request& req, const RequestParser& parser);

// The refusal of a head whose Content-Length the parser found malformed:
// 413 when it is only digits too many for 64 bits, else 400.
FramingRefusal RefuseContentLength(std::string_view head);

}  // namespace http
