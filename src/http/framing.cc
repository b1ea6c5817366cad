#include "http/framing.h"

#include <cstring>
#include <vector>

#include "util/text.h"

namespace http {
namespace {
namespace framing_cc {

std::string_view View(boost::beast::string_view text) { return {text.data(), text.size()}; }

// The transfer codings of the head, lower-cased, in order.
std::vector<std::string> TransferCodings(const Request& req) {
  std::vector<std::string> codings;
  auto range = req.headers.equal_range("Transfer-Encoding");
  for (auto it = range.first; it != range.second; ++it) {
    for (const std::string& part : util::Split(it->second, ",")) {
      std::string coding = util::ToLower(util::TrimSpace(part));
      if (!coding.empty()) codings.push_back(std::move(coding));
    }
  }
  return codings;
}

bool FramingHeader(std::string_view name) {
  return util::EqualFold(name, "Transfer-Encoding") || util::EqualFold(name, "Content-Length");
}

// Whether a framing header of `head` goes on over a folded line (one that
// begins with a space or a tab).
bool FoldedFraming(std::string_view head) {
  bool framing = false;
  head.remove_prefix(std::min(head.size(), head.find("\r\n") + 2));  // the start line
  while (!head.empty()) {
    size_t end = head.find("\r\n");
    std::string_view line = head.substr(0, end);
    head.remove_prefix(end == head.npos ? head.size() : end + 2);
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t') {
      if (framing) return true;
      continue;
    }
    framing = FramingHeader(line.substr(0, line.find(':')));
  }
  return false;
}

}  // namespace framing_cc
}  // namespace

size_t HeadFields::Scan(std::string_view head) {
  while (!ended_ && scanned_ < head.size()) {
    const void* found = std::memchr(head.data() + scanned_, '\n', head.size() - scanned_);
    if (found == nullptr) {
      scanned_ = head.size();
      break;
    }
    const size_t at = static_cast<size_t>(static_cast<const char*>(found) - head.data());
    scanned_ = at + 1;
    ++lines_;
    ended_ = at >= 3 && head.substr(at - 3, 4) == "\r\n\r\n";
  }
  // Neither the start line nor the blank line is a field.
  const size_t others = ended_ ? 2 : 1;
  return lines_ > others ? lines_ - others : 0;
}

Request RequestOfHead(const RequestParser& parser, const std::string& remote_addr) {
  const auto& head = parser.get();
  Request req;
  req.method = std::string(framing_cc::View(head.method_string()));
  req.SetTarget(framing_cc::View(head.target()));
  req.remote_addr = remote_addr;
  for (const auto& field : head)
    req.headers.emplace(framing_cc::View(field.name_string()), framing_cc::View(field.value()));
  return req;
}

std::optional<FramingRefusal> CheckFraming(const Request& req, const RequestParser& parser, std::string_view head) {
  // A gateway that drops the folded line sees another framing than this one.
  if (framing_cc::FoldedFraming(head)) return FramingRefusal{400, "400 folded framing header"};
  if (!req.HasHeader("Transfer-Encoding")) return std::nullopt;
  // A request framed two ways is read one way here and another way by a
  // gateway in front: neither is trusted.
  if (req.HasHeader("Content-Length")) return FramingRefusal{400, "400 Content-Length with Transfer-Encoding"};
  std::vector<std::string> codings = framing_cc::TransferCodings(req);
  for (const std::string& coding : codings) {
    if (coding != "chunked") return FramingRefusal{501, "501 transfer coding not implemented"};
  }
  if (codings.size() != 1 || !parser.chunked()) return FramingRefusal{400, "400 invalid Transfer-Encoding"};
  return std::nullopt;
}

FramingRefusal RefuseContentLength(std::string_view head) {
  while (!head.empty()) {
    size_t end = head.find("\r\n");
    std::string_view line = head.substr(0, end);
    head.remove_prefix(end == head.npos ? head.size() : end + 2);
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == line.npos || !util::EqualFold(line.substr(0, colon), "Content-Length")) continue;
    std::string_view value = util::TrimSpace(line.substr(colon + 1));
    if (value.size() > 19 && value.find_first_not_of("0123456789") == value.npos) {
      return {413, "413 request body too large"};
    }
  }
  return {400, "400 invalid Content-Length"};
}

}  // namespace http
