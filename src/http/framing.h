#pragma once

#include <boost/beast/http/parser.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "http/arriving_body.h"
#include "http/request.h"

namespace http {

using RequestParser = boost::beast::http::request_parser<ArrivingBody>;

// Why a request head cannot be served as it frames its body.
struct FramingRefusal {
  int status;
  std::string text;
};

// Counts the header fields of a request head as its bytes arrive, before
// the parser reads them, so that a head of many small fields is refused at
// the cost of a scan. Each call looks only at the bytes added since the
// last one, and none past the blank line that ends the head.
class HeadFields {
 public:
  // The fields of `head` so far; `head` is what the last call saw and more.
  size_t Scan(std::string_view head);

 private:
  size_t scanned_ = 0;
  size_t lines_ = 0;
  bool ended_ = false;
};

// The request of a head the parser has read, its header values as sent.
Request RequestOfHead(const RequestParser& parser, const std::string& remote_addr);

// Refuses what the parser lets through but a gateway in front may frame
// otherwise: a framing header (Transfer-Encoding, Content-Length) folded
// over lines of `head`, the head as sent (400); a length next to a transfer
// coding (400), a coding other than one chunked (501, or 400 when chunked is
// repeated).
std::optional<FramingRefusal> CheckFraming(const Request& req, const RequestParser& parser, std::string_view head);

// The refusal of a head whose Content-Length the parser found malformed:
// 413 when it is only digits too many for 64 bits, else 400.
FramingRefusal RefuseContentLength(std::string_view head);

}  // namespace http
