/*
 * Builds the status line and header fields of an HTTP/1.1 answer. The handler's own fields are
 * filtered and added first; the content type, body framing and connection fields follow from the
 * arguments, so a handler cannot contradict how the body is really sent.
 */
#include "http/answer_head.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "util/text.h"

namespace http {
namespace {
namespace answer_head_cc {

namespace bhttp = boost::beast::http;

// The explicit length 3 keeps the NUL in the set. A line break inside a value would end the field
// and start another.
bool SafeHeaderText(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == text.npos; }

// Fields the server writes itself.
bool ServersOwn(std::string_view name) {
  for (std::string_view own : {"Content-Length", "Transfer-Encoding", "Connection", "Keep-Alive"}) {
    if (util::EqualFold(name, own)) return true;
  }
  return false;
}

// A status line holds three digits.
unsigned StatusCode(int status) { return status >= 100 && status <= 999 ? static_cast<unsigned>(status) : 500; }

}  // namespace answer_head_cc
}  // namespace

boost::beast::http::response_header<> AnswerHead(const Answer& answer, BodyFraming framing, uint64_t length,
                                                 const ConnectionFate& fate) {
  namespace bhttp = answer_head_cc::bhttp;
  bhttp::response_header<> head;
  head.version(11);
  // A status outside 100 to 999, such as 42, is sent as 500.
  head.result(answer_head_cc::StatusCode(answer.status));
  // Interim 1xx answers go out without any fields.
  if (head.result_int() < 200) return head;
  bool typed = false;
  for (const auto& [name, value] : answer.headers) {
    // An unfit field is dropped whole, and the rest are still sent.
    if (!answer_head_cc::SafeHeaderText(name) || !answer_head_cc::SafeHeaderText(value)) continue;
    if (answer_head_cc::ServersOwn(name)) continue;
    // Set only for a field that passed the checks, so a dropped Content-Type still lets the
    // answer's own type in.
    if (util::EqualFold(name, "Content-Type")) typed = true;
    // insert adds and does not replace, so repeated names such as Set-Cookie all survive.
    head.insert(name, value);
  }
  if (!typed && answer_head_cc::SafeHeaderText(answer.content_type)) {
    if (!answer.content_type.empty()) {
      head.insert(bhttp::field::content_type, answer.content_type);
    } else if (length > 0) {
      head.insert(bhttp::field::content_type, "text/plain");
    }
  }
  if (framing == BodyFraming::kChunked) {
    head.insert(bhttp::field::transfer_encoding, "chunked");
  } else if (framing == BodyFraming::kLength && head.result_int() != 204 && head.result_int() != 304) {
    head.insert(bhttp::field::content_length, std::to_string(length));
  }
  if (fate.keep_alive) {
    // HTTP/1.1 connections persist by default; a 1.0 client has to be told.
    if (fate.http10) head.insert(bhttp::field::connection, "keep-alive");
    head.insert(bhttp::field::keep_alive, fmt::format("timeout={}, max={}", fate.timeout.count(), fate.max_requests));
  } else {
    head.insert(bhttp::field::connection, "close");
  }
  return head;
}

}  // namespace http
