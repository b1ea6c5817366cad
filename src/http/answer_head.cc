#include "http/answer_head.h"

#include <fmt/format.h>

#include <boost/beast/http/status.hpp>
#include <string_view>

#include "util/text.h"

namespace http {
namespace {
namespace answer_head_cc {

bool SafeHeaderText(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == text.npos; }

// Fields the server writes itself.
bool ServersOwn(std::string_view name) {
  for (std::string_view own : {"Content-Length", "Transfer-Encoding", "Connection", "Keep-Alive"}) {
    if (util::EqualFold(name, own)) return true;
  }
  return false;
}

}  // namespace answer_head_cc
}  // namespace

std::string WriteAnswerHead(const Answer& answer, BodyFraming framing, uint64_t length, const ConnectionFate& fate) {
  namespace bhttp = boost::beast::http;
  const auto reason = bhttp::obsolete_reason(bhttp::int_to_status(static_cast<unsigned>(answer.status)));
  std::string head = fmt::format("HTTP/1.1 {} {}\r\n", answer.status, std::string_view(reason.data(), reason.size()));
  if (answer.status < 200) return head + "\r\n";
  bool typed = false;
  for (const auto& [name, value] : answer.headers) {
    if (!answer_head_cc::SafeHeaderText(name) || !answer_head_cc::SafeHeaderText(value)) continue;
    if (answer_head_cc::ServersOwn(name)) continue;
    if (util::EqualFold(name, "Content-Type")) typed = true;
    head += name + ": " + value + "\r\n";
  }
  if (!typed && answer_head_cc::SafeHeaderText(answer.content_type)) {
    if (!answer.content_type.empty()) {
      head += "Content-Type: " + answer.content_type + "\r\n";
    } else if (length > 0) {
      head += "Content-Type: text/plain\r\n";
    }
  }
  if (framing == BodyFraming::kChunked) {
    head += "Transfer-Encoding: chunked\r\n";
  } else if (framing == BodyFraming::kLength && answer.status != 204 && answer.status != 304) {
    head += fmt::format("Content-Length: {}\r\n", length);
  }
  if (fate.keep_alive) {
    if (fate.http10) head += "Connection: keep-alive\r\n";
    head += fmt::format("Keep-Alive: timeout={}, max={}\r\n", fate.timeout.count(), fate.max_requests);
  } else {
    head += "Connection: close\r\n";
  }
  head += "\r\n";
  return head;
}

}  // namespace http
