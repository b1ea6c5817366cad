// Fuzzes the framing of a request: the input is fed to the request parser
// as a client would send it, then the head is checked as the server checks
// it. A head that is let through frames its body one way only and carries
// no header line that another reader could split differently; its fields
// are counted alike whatever pieces it comes in.
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "http/framing.h"
#include "http/request.h"

namespace {

bool Splits(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::AsText(data, size);
  // The fields counted as the head arrives are those counted at once.
  http::HeadFields whole;
  http::HeadFields pieces;
  pieces.Scan(input.substr(0, size / 2));
  FUZZ_CHECK(pieces.Scan(input) == whole.Scan(input));
  http::RequestParser parser;
  parser.header_limit(64 << 10);
  parser.body_limit(1 << 20);
  boost::beast::error_code ec;
  size_t used = 0;
  // Fed in two pieces, as a head arrives over more than one read.
  for (std::string_view piece : {input.substr(0, size / 2), input}) {
    if (piece.size() <= used || parser.is_header_done()) break;
    used += parser.put(boost::asio::buffer(piece.data() + used, piece.size() - used), ec);
    if (ec == boost::beast::http::error::need_more) ec = {};
    if (ec) break;
  }
  if (ec == boost::beast::http::error::bad_content_length) {
    http::FramingRefusal refusal = http::RefuseContentLength(input);
    FUZZ_CHECK(refusal.status == 400 || refusal.status == 413);
    return 0;
  }
  if (ec || !parser.is_header_done()) return 0;
  http::Request req = http::RequestOfHead(parser, "127.0.0.1");
  for (const auto& [name, value] : req.headers) {
    FUZZ_CHECK(!name.empty() && !Splits(name) && name.find_first_of(" \t:") == std::string::npos);
    FUZZ_CHECK(!Splits(value));
  }
  FUZZ_CHECK(!Splits(req.method) && req.method.find(' ') == std::string::npos);
  std::optional<http::FramingRefusal> refusal = http::CheckFraming(req, parser, input.substr(0, used));
  if (refusal) {
    FUZZ_CHECK(refusal->status == 400 || refusal->status == 501);
    FUZZ_CHECK(req.HasHeader("Transfer-Encoding") || req.HasHeader("Content-Length"));
    return 0;
  }
  // Accepted: one framing at most, and the lengths all agree.
  FUZZ_CHECK(!(parser.chunked() && req.HasHeader("Content-Length")));
  FUZZ_CHECK(parser.chunked() == req.HasHeader("Transfer-Encoding"));
  if (parser.content_length()) FUZZ_CHECK(!parser.chunked());
  return 0;
}
